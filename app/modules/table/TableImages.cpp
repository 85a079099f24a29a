#include "modules/table/TableImages.h"

#include <memory>

namespace vantor {

platform::Image* newTableImage(platform::Group* parent, const std::string& path, double w, double h) {
  if (platform::Image* img = platform::display::newImageRect(parent, path, w, h)) return img;
  platform::Group* into = parent ? parent : platform::display::stage();
  platform::Image* blank = into->adopt(std::make_unique<platform::Image>(w, h));
  blank->name = path;
  // Keeps the asked name as its fill, which the drawing cannot load: nothing shows.
  blank->fill.imagePath = path;
  return blank;
}

}  // namespace vantor
