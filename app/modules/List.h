#pragma once
// Menu lists: the options, profile, friends, invitation, shop and debug
// scenes' lists of full-width button rows on the platform's table view.
//
// `List.create(options)` makes a list in a group of its own, which the
// caller inserts into its view; the list lives as long as that group. Each
// row is drawn, while in view, as one button (MenuButtons) that shows the
// pressed look and plays the press sound; the list decides taps: a touch
// that ends less than 20 from where it began, on both axes, with no scroll
// in between, goes to the row's scene (forward options, the row's own
// parameters, through the popup queue), or else calls its `onEvent`; then
// the analytics event when category and action are set. A scroll ends every
// tap. The row's button then returns to its normal look.
//
// Row ids come from one counter for the whole run, from 1.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/MenuButtons.h"
#include "platform/display.h"
#include "platform/scroll_view.h"
#include "platform/value.h"

namespace vantor {

struct ListOptions {
  std::optional<double> y;  // none: `lineY` of the header + 3
  bool locked = false;      // the list does not scroll
};

// `listRow`: one row for `add`.
struct ListRow {
  std::string label;
  std::optional<std::string> rowName;  // lets `removeRow` find the row
  std::optional<double> rowHeight;     // none: `tableViewRowHeight` of the body
  std::optional<std::string> gotoScene;
  platform::Value gotoSceneParams = platform::Value::object();
  std::function<void(const platform::Value&)> onEvent;  // on a tap, without a scene
  platform::Value onEventParams;
  // Refines the row's button (it may replace any option the list set).
  std::function<void(buttonOptions&)> buttonParams;
  std::optional<std::string> analyticsCategory, analyticsAction, analyticsLabel;
  std::optional<double> analyticsValue;
  platform::Value analyticsAdditionalParams = platform::Value::object();
};

class ListObject {
 public:
  // The group holding the list control, for the caller to insert into its view.
  platform::Group* getGroup() const { return group_.get(); }
  platform::TableView* tableView() const { return tableView_.get(); }

  // Appends a row; gives its row id.
  int add(const ListRow& row);
  // Deletes the last row added under that name (a console line when none is).
  void removeRow(const std::string& rowName);
  void deleteAllRows();
  // The row's label, and its button's while the row is drawn.
  void changeLabel(int rowID, const std::string& text);
  // The button of a drawn row, else null.
  MenuButton* button(int rowID) const;

 private:
  friend class ListModule;
  struct Row {
    ListRow options;
    int rowID = 0;
    int tableRowId = 0;  // the table view's own id of the row
    platform::Value stored;  // the stored parameters, the button's `params`
    std::shared_ptr<MenuButton> button;
    bool selected = false;
    double startX = 0, startY = 0;
  };
  Row* rowOf(const platform::TableRow& tr);
  void render(platform::TableRow& tr);
  void touched(platform::RowTouchEvent& e);

  platform::Handle<platform::Group> group_;
  platform::Handle<platform::TableView> tableView_;
  std::map<int, Row> rows_;  // by row id
  // Each row's name (none for a row without one) and id, in insertion order.
  std::vector<std::pair<std::optional<std::string>, int>> rowNames_;
};

class ListModule {
 public:
  // Tap tolerance of menu lists.
  static constexpr double kTapTolerance = 20;

  std::shared_ptr<ListObject> create(const ListOptions& options = {});
  // The next row id of the run.
  int nextRowID() { return ++lastRowID_; }

 private:
  int lastRowID_ = 0;
};

// In the current app context (modules/AppContext.h).
extern ListModule& List;

}  // namespace vantor
