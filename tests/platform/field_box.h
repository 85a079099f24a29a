#pragma once
#include "platform/native.h"

// Options of a text field at a place and size.
inline platform::TextFieldOptions box(double x, double y, double w, double h) {
  platform::TextFieldOptions o;
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = h;
  return o;
}
