#pragma once
// Ties the services to the runtime's loop: their time sources read the
// loop's clock, the stand-ins' answers arrive once a frame, and a request
// to suspend becomes the "system" suspend event at the next frame. Call it
// after making (or resetting) the runtime.
namespace platform {

void connectServicesToLoop();

}  // namespace platform
