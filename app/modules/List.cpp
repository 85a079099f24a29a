/*
 * Keeps the data of a menu list's rows and draws them as buttons when the table view asks. The
 * table row carries only a row id; rowOf turns it back into the stored row, for drawing and for
 * touches alike. The row data therefore outlasts its button, which render makes anew each time.
 * Touches pass through a small state per row, `selected` plus a start point, which decides whether
 * the end of a touch is a tap.
 */
#include "modules/List.h"

#include <cmath>

#include "modules/Popup.h"
#include "modules/css.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace vantor {

namespace {
// The parameters a row keeps and hands its button: its fields (functions
// aside) with their defaults, and its id.
platform::Value storedParams(const ListRow& r, double height, int rowID) {
  // Optional fields that are unset leave no entry, so a reader must test for them. The scene
  // parameters are different: null becomes an empty object.
  platform::Value v = platform::Value::object();
  v["label"] = r.label;
  if (r.rowName) v["rowName"] = *r.rowName;
  v["rowHeight"] = height;
  if (r.gotoScene) v["gotoScene"] = *r.gotoScene;
  v["gotoSceneParams"] = r.gotoSceneParams.is_null() ? platform::Value::object() : r.gotoSceneParams;
  if (!r.onEventParams.is_null()) v["onEventParams"] = r.onEventParams;
  if (r.analyticsCategory) v["analyticsCategory"] = *r.analyticsCategory;
  if (r.analyticsAction) v["analyticsAction"] = *r.analyticsAction;
  if (r.analyticsLabel) v["analyticsLabel"] = *r.analyticsLabel;
  if (r.analyticsValue) v["analyticsValue"] = *r.analyticsValue;
  v["analyticsAdditionalParams"] = r.analyticsAdditionalParams;
  v["rowID"] = rowID;
  return v;
}
}  // namespace

std::shared_ptr<ListObject> ListModule::create(const ListOptions& options) {
  auto list = std::shared_ptr<ListObject>(new ListObject());
  const double y = options.y.value_or(css.header.lineY + 3);
  platform::Group* group = platform::display::newGroup(nullptr);
  group->name = "list";
  list->group_ = platform::Handle<platform::Group>(group);

  platform::TableViewOptions o;
  o.top = 0;
  o.left = css.body.sideMargin;
  o.width = css.W - css.body.sideMargin;
  // The list reaches from y to the bottom of the screen: with a height of 480 and y at 60 it is
  // 420 high.
  o.height = css.H - y;
  o.topPadding = options.locked ? 0 : css.body.tableViewTopPadding;
  o.locked = options.locked;
  o.hideBackground = true;
  o.showLines = false;
  o.bounce = platform::platformBounces();
  // The view owns the list object: it lives as long as the view.
  o.onRowRender = [list](platform::TableView&, platform::TableRow& r) { list->render(r); };
  o.onRowTouch = [list](platform::TableView&, platform::RowTouchEvent& e) { list->touched(e); };
  platform::TableView* view = platform::newTableView(group, o);
  list->tableView_ = platform::Handle<platform::TableView>(view);
  // The view is laid out from top 0 inside the group, and the group carries the offset, so y must
  // not be added to the view as well.
  group->y = y;
  return list;
}

// The entry is complete before the table view gets the row, so a render during the insert would
// already find its data. With the view gone, the row is still recorded and an id returned.
int ListObject::add(const ListRow& row) {
  platform::TableView* view = tableView_.get();
  const int rowID = List.nextRowID();
  const double height = row.rowHeight.value_or(css.body.tableViewRowHeight);
  Row& r = rows_[rowID];
  r.options = row;
  r.rowID = rowID;
  r.stored = storedParams(row, height, rowID);
  rowNames_.emplace_back(row.rowName, rowID);
  if (view) {
    platform::RowOptions ro;
    ro.height = height;
    ro.rowColor = css.body.bgColor;
    ro.overColor = css.body.bgColor;
    ro.params = {{"rowID", rowID}};
    r.tableRowId = view->insertRow(ro);
  }
  return rowID;
}

void ListObject::removeRow(const std::string& rowName) {
  // Searched from the back, so with a name used twice the newer row goes first. Rows without a
  // name never match, not even an empty one.
  for (auto it = rowNames_.rbegin(); it != rowNames_.rend(); ++it) {
    if (it->first != rowName) continue;
    const int rowID = it->second;
    // A reverse iterator's base() lies one element further on, so the step by next is needed to
    // hit the match itself: for a, b, a the search stops at index 2, and next(it).base() is index
    // 2 too.
    rowNames_.erase(std::next(it).base());
    if (auto r = rows_.find(rowID); r != rows_.end()) {
      if (platform::TableView* view = tableView_.get()) view->deleteRowById(r->second.tableRowId);
      rows_.erase(r);
    }
    return;
  }
  platform::print("Row", rowName, "Not available");
}

// The id counter is not reset, so ids of deleted rows stay unknown instead of pointing at new
// ones.
void ListObject::deleteAllRows() {
  if (platform::TableView* view = tableView_.get()) view->deleteAllRows();
  rows_.clear();
  rowNames_.clear();
}

void ListObject::changeLabel(int rowID, const std::string& text) {
  auto it = rows_.find(rowID);
  if (it == rows_.end()) return;
  // The options are what render reads, so a row out of view shows the new text when it is next
  // drawn. An unknown id is ignored.
  it->second.options.label = text;
  it->second.stored["label"] = text;
  if (MenuButton* b = button(rowID)) b->changeLabel(text);
}

MenuButton* ListObject::button(int rowID) const {
  auto it = rows_.find(rowID);
  // The row keeps its last button after the drawing is gone; a null group() tells the two cases
  // apart.
  if (it == rows_.end() || !it->second.button || !it->second.button->group()) return nullptr;
  return it->second.button.get();
}

// Null when the id is missing, not an integer, or belongs to a row already removed; callers then
// ignore the event.
ListObject::Row* ListObject::rowOf(const platform::TableRow& tr) {
  const platform::Value& id = tr.options.params.contains("rowID") ? tr.options.params["rowID"] : platform::Value();
  if (!id.is_number_integer()) return nullptr;
  auto it = rows_.find(id.get<int>());
  return it == rows_.end() ? nullptr : &it->second;
}

// A row coming into view gets its button.
void ListObject::render(platform::TableRow& tr) {
  Row* r = rowOf(tr);
  if (!r) return;
  buttonOptions b;
  b.label = r->options.label;
  b.x = 0;
  b.y = std::floor(tr.height / 2);
  b.anchorY = 0.5;
  b.params = r->stored;
  // Runs after the list's own values are set, so the row's function has the last word on them.
  if (r->options.buttonParams) r->options.buttonParams(b);
  // Replaces the button of an earlier drawing; the touch state in the row is not affected.
  r->button = MenuButtons.create(b);
  if (platform::Group* g = r->button->group()) tr.view()->insert(g);
}

void ListObject::touched(platform::RowTouchEvent& e) {
  if (!e.row) return;
  Row* r = rowOf(*e.row);
  if (!r) return;
  switch (e.phase) {
    case platform::TouchPhase::Began:
      // A second Began while the row is selected keeps the first start point, so the distance is
      // measured from there.
      if (!r->selected) {
        r->selected = true;
        r->startX = e.x;
        r->startY = e.y;
      }
      return;
    case platform::TouchPhase::Ended:
    // Moved shares the path of Ended but can't be a tap: it clears `selected`, and the Ended that
    // follows returns at the test below.
    case platform::TouchPhase::Moved:
      break;
    default:
      // Taken away without a scroll: no tap, the button back to rest.
      r->selected = false;
      if (r->button) r->button->setDefault();
      return;
  }
  if (!r->selected) return;
  r->selected = false;
  // Both axes must stay under the limit: from (100, 200) to (119, 181) is a tap, to (120, 200) is
  // not.
  const bool tap = e.phase == platform::TouchPhase::Ended && std::abs(e.x - r->startX) < ListModule::kTapTolerance &&
                   std::abs(e.y - r->startY) < ListModule::kTapTolerance;
  // What the tap runs may delete this row or the whole list: keep what it needs.
  const ListRow row = r->options;
  const std::shared_ptr<MenuButton> button = r->button;
  if (tap) {
    // The scene wins: with both set, onEvent is not called.
    if (row.gotoScene)
      popupQueue().gotoScene(*row.gotoScene, withOwnParams(css.sceneOptions, row.gotoSceneParams.is_null()
                                                                                ? platform::Value::object()
                                                                                : row.gotoSceneParams));
    else if (row.onEvent)
      row.onEvent(row.onEventParams);
    if (row.analyticsCategory && row.analyticsAction)
      platform::analytics().event(*row.analyticsCategory, *row.analyticsAction, row.analyticsLabel.value_or(""),
                                  row.analyticsValue, row.analyticsAdditionalParams);
  }
  // The copied pointer keeps the button object valid even if the tap deleted the row; the group
  // test skips one whose drawing is gone.
  if (button && button->group()) button->setDefault();
}

}  // namespace vantor
