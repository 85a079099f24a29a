/*
 * Remembers for each scene where the hardware back key leads, builds small screen pieces, and
 * turns the answer to a friend search into a popup. A scene carries just an integer key in its
 * props; the target sits under that key in a table in the app context, so storing and reading go
 * through both. The friend answer ends the wait first, then picks the popup, whose buttons act
 * later through popupQueue() and the services installed by then.
 */
#include "functions/gui.h"

#include "functions/general.h"
#include "modules/AccountServices.h"
#include "modules/AppContext.h"
#include "modules/I18N.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/stopwatch.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/touch.h"

namespace vantor {

using platform::Value;

namespace {

constexpr const char* kBackKey = "backLocationKey";

platform::Scene* currentScene() {
  return platform::hasRuntime() ? platform::runtime().scenes().current() : nullptr;
}

// Without a runtime the name is empty, so it equals none of the scene names it is compared with.
std::string currentSceneName() {
  return platform::hasRuntime() ? platform::runtime().scenes().currentName() : std::string();
}

}  // namespace

// ---- Back targets

BackLocation& BackLocations::of(platform::Scene& scene) {
  // A scene with no key, or with a key whose entry is gone, falls through and gets a new entry.
  auto it = scene.props.find(kBackKey);
  if (it != scene.props.end() && it->is_number_integer()) {
    auto k = kept_.find(it->get<long long>());
    if (k != kept_.end()) return k->second.location;
  }
  // Targets of scenes that are gone go with them.
  for (auto k = kept_.begin(); k != kept_.end();) {
    // The sweep runs only when a new entry is about to be made, which keeps the table from growing
    // as scenes are remade.
    platform::Scene* s = platform::hasRuntime() ? platform::runtime().scenes().getScene(k->second.sceneName) : nullptr;
    // The name alone is not enough: a scene destroyed and made again has the same name but no key,
    // so value() gives 0. Keys start at 1, so an old entry 5 is compared with 0 and erased.
    bool alive = s && s->props.value(kBackKey, 0LL) == k->first;
    k = alive ? std::next(k) : kept_.erase(k);
  }
  long long key = next_++;
  scene.props[kBackKey] = key;
  // std::map does not move its nodes, so the returned reference survives later insertions; it ends
  // when a sweep drops this entry.
  Kept& k = kept_[key];
  k.sceneName = scene.sceneName();
  return k.location;
}

// Unlike of(), this neither makes an entry nor sweeps. Null covers a missing key, a non-integer
// key and a key without an entry.
const BackLocation* BackLocations::find(const platform::Scene& scene) const {
  auto it = scene.props.find(kBackKey);
  if (it == scene.props.end() || !it->is_number_integer()) return nullptr;
  auto k = kept_.find(it->get<long long>());
  return k == kept_.end() ? nullptr : &k->second.location;
}

void setAndroidBackLocation(BackTarget target, std::optional<Value> params) {
  platform::Scene* scene = currentScene();
  if (!scene) {
    platform::debug::noteDoNothing("setAndroidBackLocation without a scene");
    return;
  }
  BackLocation& b = appContext().backLocations.of(*scene);
  b.returnTo = std::move(target);
  if (params) b.backButtonParams = std::move(*params);
}

const BackLocation* backLocation(const platform::Scene* scene) {
  return scene ? appContext().backLocations.find(*scene) : nullptr;
}

// ---- Pieces of screens

platform::Group* optionIcon(const std::string& sceneName, std::optional<Value> params, platform::Group* parent) {
  platform::Group* g = platform::display::newGroup(parent);
  // The pad gives a 60 by 60 touch area whatever the image's size; with css.W at 320 it starts at
  // x 260.
  platform::Rect* pad = platform::display::newRect(g, css.W - 60, 0, 60, 60);
  pad->setFillColor(css.mainTextColor);
  pad->name = "optionsPad";
  platform::Handle<platform::Image> icon =
      platform::display::newImageRect(g, css.body.optionsIcon, css.body.optionsIconWidth, css.body.optionsIconHeight);
  if (icon) {
    icon->name = "optionsIcon";
    icon->anchorX = css.body.optionsIconAnchorX;
    icon->anchorY = css.body.optionsIconAnchorY;
    icon->x = css.body.optionsIconX;
    icon->y = css.body.optionsIconY;
    icon->alpha = css.body.optionsIconOpacity;
  }
  // One map for every later tap.
  Value own = params ? std::move(*params) : Value::object();
  // The listener is stored on the group itself, so it holds a handle and asks for the group at
  // each touch instead of keeping a raw pointer.
  platform::Handle<platform::Group> self(g);
  g->addEventListener("touch", [self, icon, sceneName, own, focused = false](platform::Event& e) mutable {
    platform::Group* group = self.get();
    if (!group || !e.touch) return true;
    switch (e.touch->phase) {
      case platform::TouchPhase::Began:
        Sound_.play("menu", "click");
        // Focus ties this touch to the group, so its end arrives here even when the finger has
        // left the icon.
        platform::touch::setFocus(group, e.touch->id);
        focused = true;
        if (icon) icon->setFillColor(css.mainTextColorTouch);
        break;
      case platform::TouchPhase::Ended:
        // An end without a begin, or after a cancel, does nothing.
        if (!focused) break;
        Sound_.play("menu", "click2");
        platform::touch::setFocus(nullptr, e.touch->id);
        focused = false;
        if (icon) icon->setFillColor(css.colors.white);
        if (group->contentBounds().contains(e.touch->x, e.touch->y))
          popupQueue().gotoScene(sceneName, withOwnParams(css.sceneOptions, own));
        break;
      case platform::TouchPhase::Cancelled:
        // Taken over by another control: nothing stays pressed.
        focused = false;
        if (icon) icon->setFillColor(css.colors.white);
        break;
      default:
        break;
    }
    return true;
  });
  return g;
}

platform::Rect* getBackground(platform::Color color, platform::Group* parent) {
  platform::Rect* r = platform::display::newRect(parent, css.originX, css.originY, css.W, css.H);
  r->setFillColor(color);
  r->name = "background";
  return r;
}

platform::Rect* getBackground(const Value& color, platform::Group* parent) {
  // Opaque black remains for null, a string or another value that is neither number nor array. In
  // an array a missing or non-number entry takes its fallback: [0.2, 0.4] becomes (0.2, 0.4, 0,
  // 1).
  platform::Color c{0, 0, 0, 1};
  auto part = [&](size_t i, float fallback) {
    return i < color.size() && color[i].is_number() ? color[i].get<float>() : fallback;
  };
  if (color.is_number()) {
    float grey = color.get<float>();
    c = {grey, grey, grey, 1};
  } else if (color.is_array()) {
    c = {part(0, 0), part(1, 0), part(2, 0), part(3, 1)};
  }
  return getBackground(c, parent);
}

platform::Group* dottedLine(double y, double xFrom, double xTo, platform::Group* parent) {
  platform::Group* g = platform::display::newGroup(parent);
  double x = xFrom;
  // The test comes after the body, so one dash is drawn even when xTo is not beyond xFrom. From 0
  // to 15 the dashes start at 0, 7 and 14, and the last ends at 18.
  do {
    platform::Line* dash = platform::display::newLine(g, x, y, x + 4, y);
    dash->strokeWidth = 1;
    // Rules are drawn light on the dark scenes.
    dash->strokeColor = css.colors.white;
    x += 7;
  } while (x < xTo);
  g->alpha = 0.7;
  g->props["actualY"] = y;
  return g;
}

// ---- The lobby refresh

void _updateMainSceneTourneyRows(bool syncing, bool force) {
  auto& rows = guiServices().renderTourneyRows;
  if (!rows) return;  // the lobby has not loaded
  if (force || (!syncing && currentSceneName() != "scenes.scene_gameView")) rows();
}

// ---- The answer to a friend search

void friendRequestResponse(const Value& reply, bool forReferrer) {
  auto& s = accountServices();
  std::string name = platform::getString(reply, "name");
  if (!reply.contains("name") || !reply["name"].is_string()) name = trim(guiServices().nameFieldText());
  // Upper case serves the popup texts only; the friend is added and passed on under the unchanged
  // name.
  std::string shown = platform::upperAscii(name);

  if (auto ms = _stopwatch.stop("findFriend")) s.analyticsTiming("Find friend", "Server response", *ms, "");
  // The wait closes before the answer is judged, so it also ends for an answer that shows no
  // popup.
  s.hideWait();

  const Value none;
  const Value& result = reply.contains("result") ? reply["result"] : none;
  bool found = binToBool(result);
  // Zero is accepted as a number, a string or a boolean. A missing result stays null and does not
  // count as not found.
  bool notFound = result == 0 || result == "0" || result == false;
  PopupOptions p;
  // An error outranks the result: with it set, the friend is not added even if the result says
  // found.
  if (binToBool(reply.contains("error") ? reply["error"] : none)) {
    s.analyticsError("Find friend server error");
    s.analyticsEvent("Invite or find friend", "Find friend result", "Error");
    p.title = _l.get("server_error_title");
    p.text = _l.get("server_error_msg");
    p.buttons.push_back({_l.get("button_ok")});
  } else if (notFound) {
    s.analyticsEvent("Invite or find friend", "Find friend result", "Not found");
    p.title = _l.get("findFriend_not_found_title");
    p.text = _l.get("findFriend_not_found_msg", {shown, shown});
    p.buttons.push_back({_l.get("button_back"), [] {
                           accountServices().analyticsEvent("Invite or find friend", "Friend not found popup",
                                                            "Back button clicked");
                         }});
    p.buttons.push_back({_l.get("findFriend_button_invite"), [] {
                           accountServices().analyticsEvent("Invite or find friend", "Friend not found popup",
                                                            "Invite button clicked");
                           popupQueue().gotoScene("scenes.scene_invite_refer", withParams(css.sceneOptions));
                         }});
  } else if (found) {
    s.analyticsEvent("Invite or find friend", "Find friend result", "Found");
    guiServices().addFriend(name);
    p.title = _l.get("findFriend_found_title");
    p.text = _l.get("findFriend_found_msg", {shown});
    p.buttons.push_back({_l.get("button_continue"),
                         [name, forReferrer] {
                           // The referral case wins wherever the search began. Otherwise the
                           // current scene is read at the press, not when the answer came.
                           if (forReferrer)
                             popupQueue().gotoScene("scenes.scene_referralAdd",
                                                    withParams(css.sceneOptions, {{"referrer", name}}));
                           else if (currentSceneName() == "scenes.scene_findFriendsNoFB")
                             popupQueue().gotoScene("scenes.scene_friends",
                                                    withParams(css.sceneOptions, {{"newGame", false}}));
                           else
                             guiServices().showStatistics(name);
                         },
                         true});
  } else {
    return;  // nothing to tell
  }
  popupQueue().show(p);
}

// ---- Services

void AppGuiServices::addFriend(const std::string& name) { Friends.addFriend(name, true, true); }
void AppGuiServices::showStatistics(const std::string&) {
  platform::debug::noteDoNothing("guiServices.showStatistics");
}
std::optional<std::string> AppGuiServices::nameFieldText() { return std::nullopt; }

// Dereferenced without a check: installGuiServices keeps the pointer non-null by putting the app's
// set in place of null.
GuiServices& guiServices() { return *appContext().guiServices; }

void installGuiServices(std::shared_ptr<GuiServices> services) {
  // renderTourneyRows belongs to the replaced object, so a new set refreshes no lobby rows until
  // that function is set on it too.
  appContext().guiServices = services ? std::move(services) : std::make_shared<AppGuiServices>();
}

}  // namespace vantor
