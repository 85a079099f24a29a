#pragma once
// The bar across the top of the table screen: the back button at the left,
// the chat icon at the right, and room in the middle for the mini-table
// strip (the table scene inserts it). Made once and kept for the run.
// A touch that began on the back button and ends on it calls `goBack`,
// which the table scene binds; every phase on the button is consumed.
#include <functional>

#include "platform/display.h"

namespace vantor {

class TableHeader {
 public:
  TableHeader();
  ~TableHeader();
  platform::Group* getGroup() const { return group.get(); }

  platform::Handle<platform::Group> group;
  platform::Handle<platform::Rect> bar;
  platform::Handle<platform::Image> chatIcon;
  platform::Handle<platform::Group> backButton;
  std::function<void()> goBack;

 private:
  bool onBackTouch(const platform::TouchEvent& t);
};

}  // namespace vantor
