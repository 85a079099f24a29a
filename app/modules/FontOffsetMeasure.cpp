#include "modules/FontOffsetMeasure.h"

#include "functions/general.h"
#include "modules/FontOffset.h"
#include "modules/css.h"
#include "platform/value.h"

namespace vantor {

const std::vector<double>& FontOffsetMeasure::sizes() {
  static const std::vector<double> s = {17, 19, 20, 23, 24, 26, 32, 33, 34, 38, 38, 40, 50, 97};
  return s;
}

platform::Group* FontOffsetMeasure::show(platform::Group* parent) {
  platform::Group* sheet = platform::display::newGroup(parent);
  sheet->name = "fontOffsetSheet";
  double y = 10;
  for (double size : sizes()) {
    std::string n = platform::numberText(size);
    platform::Text* plain = platform::display::newText(sheet, "TEST " + n, 10, y, css.font, size);
    plain->name = "test" + n;
    plain->setFillColor(css.colors.white);
    platform::Text* placed = platform::display::newText(sheet, "PLACED " + n, 0, 0, css.font, size);
    placed->name = "placed" + n;
    placed->setFillColor(css.colors.white);
    setPosition(*placed, 10 + plain->width() + 10, y);
    platform::Rect* band = platform::display::newRect(sheet, 0, actualY(*placed), css.W, actualHeight(*placed));
    band->name = "band" + n;
    band->setFillColor(css.colors.yellow);
    band->alpha = 0.2;
    y = plain->y + plain->height() + 10;
  }
  return sheet;
}

}  // namespace vantor
