#pragma once
// Images of the table widgets that must exist even when their file does not
// (yet): a missing file gives an image object of the asked size that draws
// nothing (the platform notes the name once), so a widget's layout and
// animations never depend on its art being there.
#include <string>

#include "platform/display.h"

namespace vantor {

platform::Image* newTableImage(platform::Group* parent, const std::string& path, double w, double h);

}  // namespace vantor
