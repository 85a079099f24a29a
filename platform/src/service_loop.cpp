#include "platform/service_loop.h"

#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/native.h"
#include "platform/notifications.h"
#include "platform/runtime.h"
#include "platform/service_settings.h"

namespace platform {

void connectServicesToLoop() {
  analytics().setTimeSource([] { return unixTime(); });
  localNotifications().setTimeSource([] { return unixTime(); });
  audio().setTimeSource([] { return static_cast<long long>(getTimer()); });
  // The platform suspends the app after the current callback, never inside it.
  native().setSuspendHandler([] { runtime().queueInput([] { dispatchSystemEvent(SystemEvent::Suspend); }); });
  addEventListener("enterFrame", [] { deliverStandInAnswers(); });
}

}  // namespace platform
