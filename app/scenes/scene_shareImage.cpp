/*
 * Captures a screen area, shows the picture in a modal overlay and passes the saved file to a
 * share service. `captureAndShare` saves the file and gives the picture to `openShareOverlay`,
 * which leaves the parameters in `pending` for `create` to take. `show` prepares the messages in
 * its Will phase and starts the animation in the later one; `share`, called from the icons'
 * touches, sends one of those messages. The overlay's own timers end with it, while the follow-up
 * started in `hide` runs on without it.
 */
#include "scenes/scene_shareImage.h"

#include <cctype>

#include "config.h"
#include "modules/I18N.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "modules/user/User.h"
#include "platform/analytics.h"
#include "platform/native.h"
#include "platform/files.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/system.h"
#include "scenes/scene_popup.h"

namespace vantor {

namespace {

// `captureAndShare` writes this file and `share` posts it, so both must use one name; the picture
// on screen is a separate object.
constexpr const char* kCapture = "cap.png";
constexpr const char* kMakerURL = "https://vantor.games";
constexpr double kIconGap = 4;

platform::SceneManager& manager() { return platform::runtime().scenes(); }

// Handed from `openShareOverlay` to the scene it creates.
ShareImageParams& pending() {
  // One slot for one opening: `create` moves the parameters out and resets it, so no handle stays
  // behind.
  static ShareImageParams p;
  return p;
}

bool withSystemShare() {
  const auto& s = platform::systemInfo();
  return s.isAndroid() || s.isSimulator();
}

}  // namespace

bool openShareOverlay(ShareImageParams params) {
  auto& scenes = manager();
  if (!scenes.isRegistered(kShareScene))
    scenes.registerScene(kShareScene, [] { return std::make_unique<scene_shareImage>(); });
  // Must come before `showOverlay`, since the scene created there reads it.
  pending() = std::move(params);
  platform::SceneOptions o;
  o.isModal = true;
  return scenes.showOverlay(kShareScene, o);
}

bool captureAndShare(const platform::Bounds& rect, std::optional<bool> isWinner, std::vector<std::string> players) {
  auto& f = platform::files();
  f.remove(kCapture, platform::Folder::Documents);
  if (!platform::render::captureRect(rect, kCapture) || !f.exists(kCapture, platform::Folder::Documents)) {
    platform::print("share: the capture could not be saved");
    return false;
  }
  // A second capture, for display. If it fails the saved file remains, but no overlay opens.
  platform::Image* shot = platform::render::captureImage(rect);
  if (!shot) return false;
  return openShareOverlay({shot, isWinner, std::move(players)});
}

void scene_shareImage::create(platform::SceneEvent&) {
  using namespace platform;
  params = std::move(pending());
  pending() = {};
  Group* v = view();
  Rect* f = display::newRect(v, 0, 0, css.W, css.H);
  f->name = "flash";
  f->setFillColor(1, 1, 1);
  f->alpha = 0;
  f->isHitTestable = true;
  f->addEventListener("touch", [] { return true; });  // nothing under the overlay
  flash = f;
  Sound_.loadSounds("sharing");
  Rect* b = display::newRect(v, 0, 0, css.W, css.H);
  b->name = "bg";
  b->setFillColor(0, 0, 0);
  b->alpha = 0;
  this->bg = b;

  headerOptions ho;
  ho.title = " ";
  ho.hideLine = true;
  ho.closeButton = true;
  header = Header::create(ho);
  if (Group* h = header->group()) {
    v->insert(h);
    h->alpha = 0;
  }

  Group* row = display::newGroup(v);
  row->name = "share";
  row->anchorChildren = true;
  row->anchorX = 0.5;
  row->anchorY = 1;
  const auto& s = css.kvk.share;
  struct Icon {
    const std::string* image;
    const char* type;
    bool shown;
  } list[] = {{&s.imageFB_l, "facebook", !_debug.isSet("hideFBForAppSubmission")},
              {&s.imageTwitter_l, "twitter", true},
              {&s.imageAndroid_l, "android", withSystemShare()}};
  double x = 0;
  for (const auto& i : list) {
    // A hidden icon does not advance x and so leaves no gap. With a size of 40, three icons stand
    // at 0, 44 and 88.
    if (!i.shown) continue;
    Image* img = newTableImage(row, *i.image, s.size_l, s.size_l);
    img->name = i.type;
    img->x = x;
    x += s.size_l + kIconGap;
    std::string type = i.type;
    Handle<Image> h = img;
    img->addEventListener("touch", [this, type, h](Event& e) {
      if (!e.touch) return true;
      // The focus ties the touch to this icon: a release counts only if the touch began here, and
      // shares only if it also ends inside the icon's bounds.
      if (e.touch->phase == TouchPhase::Began) touch::setFocus(h.get(), e.touch->id);
      if (e.touch->phase == TouchPhase::Ended && touch::focus(e.touch->id) == h.get()) {
        touch::setFocus(nullptr, e.touch->id);
        if (h && h->contentBounds().contains(e.touch->x, e.touch->y)) share(type);
      }
      return true;
    });
    icons.push_back(img);
  }
  row->x = css.centerX;
  row->y = css.body.maxY;
  row->alpha = 0;
  shareRow = row;
}

void scene_shareImage::show(platform::SceneEvent& e) {
  using namespace platform;
  if (e.phase == ScenePhase::Will) {
    if (header && header->group()) header->group()->alpha = 0;
    std::string opponent;
    // Takes the last name that is not the user's; if there is none, `opponent` stays empty.
    for (const auto& p : params.players)
      if (p != _user.name) opponent = p;
    // The first test asks whether a result is known, not whether it was a win: no value gives
    // "ongoing", a stored false gives "loser".
    const char* outcome = !params.isWinner ? "ongoing" : *params.isWinner ? "winner" : "loser";
    fbText = _l.get(std::string("share_screenshot_fb_") + outcome, {opponent});
    twitterText = _l.get(std::string("share_screenshot_twitter_") + outcome, {opponent});
    return;
  }
  shareVisible = true;
  DisplayObject* img = params.shareImage.get();
  if (img) {
    view()->insert(img);
    img->strokeColor = {1, 1, 1, 1};
    img->strokeWidth = 10;
    img->setFillEffect("filter.vignette", 0.6);
    // Spun about its centre, whatever kind of object it is.
    if (auto* g = dynamic_cast<Group*>(img)) g->anchorChildren = true;
    img->anchorX = img->anchorY = 0.5;
    img->x = css.centerX;
    img->y = css.centerY;
    img->xScale = img->yScale = 0;
    img->alpha = 0;
  }
  // The picture was inserted last and would otherwise cover the icons.
  if (Group* row = shareRow.get()) row->toFront();
  timers_.push_back(timer::performWithDelay(200, [] { Sound_.play("sharing", "camera"); }));
  if (Rect* f = flash.get()) {
    TransitionParams up;
    up.alpha = 0.7;
    up.time = 500;
    up.easing = easing::inQuint;
    transition::to(f, up);
    // Begins as the first fade ends: up to 0.7 at 500 ms, back to 0 at 1000 ms.
    TransitionParams down;
    down.alpha = 0;
    down.delay = 500;
    down.time = 500;
    down.easing = easing::outQuint;
    transition::to(f, down);
  }
  // One timing for the backdrop and the picture, so both finish at 2300 ms; a null object is
  // skipped.
  auto spin = [](DisplayObject* o, TransitionParams p) {
    p.delay = 800;
    p.time = 1500;
    p.easing = easing::outQuint;
    if (o) transition::to(o, p);
  };
  TransitionParams toBlack;
  toBlack.alpha = 1;
  spin(bg.get(), toBlack);
  Handle<Group> row = shareRow;
  Handle<Group> head = header ? header->group() : nullptr;
  // Captures handles, so a landing after the row or the header has gone has nothing to fade in.
  auto landed = [row, head](DisplayObject*) {
    TransitionParams in;
    in.alpha = 1;
    in.time = 200;
    if (row) transition::to(row.get(), in);
    if (head) transition::to(head.get(), in);
  };
  if (img) {
    TransitionParams p;
    p.alpha = 1;
    p.y = css.centerY - 10;
    p.xScale = p.yScale = 0.85;
    // Three full turns are 1080 degrees, so the picture comes to rest 2 degrees off upright.
    p.rotation = -1078;
    p.onComplete = landed;
    spin(img, p);
  } else {
    // Nothing to spin: the icons come when a picture would have landed.
    timers_.push_back(timer::performWithDelay(2300, [landed] { landed(nullptr); }));
  }
}

void scene_shareImage::share(const std::string& type) {
  using namespace platform;
  if (!shareVisible) return;
  std::string network = type;
  // Only the analytics name is capitalised ("twitter" becomes "Twitter"); the service keeps the
  // lower-case type.
  network[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(network[0])));
  analytics().social(network, "Share", "Tourney info");
  ShareOptions o;
  o.service = type;
  o.message = type == "facebook" ? fbText : twitterText;
  o.image = kCapture;
  o.url = kMakerURL;
  native().showSharePopup(o);
  // Closes whatever the popup does; a close by the player first stops it.
  timer::cancel(closeTimer_);
  // Another release on an icon starts the 1000 ms again. The name check keeps the timer from
  // closing a different overlay.
  closeTimer_ = timer::performWithDelay(1000, [] {
    if (manager().overlayName() == kShareScene) manager().hideOverlay("slideUp", 300);
  });
}

void scene_shareImage::hide(platform::SceneEvent& e) {
  using namespace platform;
  if (e.phase == ScenePhase::Will) {
    shareVisible = false;
    stopTimers();
    if (e.parent) e.parent->dispatchEvent(Value{{"name", "overlayEnded"}, {"sceneName", kShareScene}});
    return;
  }
  // Outlives the overlay on purpose, holding nothing of it: the scene below
  // is looked up again when it fires.
  std::string below = manager().currentName();
  // Not kept in `timers_`, so `stopTimers` leaves it running. If the scene below is gone or makes
  // no such offer, the cast gives null and only the event is sent.
  timer::performWithDelay(1000, [below] {
    platform::dispatchEvent(Value{{"name", "sceneEvent"}, {"type", "exitScene"}, {"sceneName", "scene_shareImage"}});
    if (auto* offer = dynamic_cast<PlayAgainOffer*>(manager().getScene(below))) offer->showPlayAgain();
  });
}

// Called from `hide` and again from `destroy`. It stops timers only and leaves running transitions
// alone.
void scene_shareImage::stopTimers() {
  platform::timer::cancel(closeTimer_);
  for (auto& t : timers_) platform::timer::cancel(t);
  timers_.clear();
}

void scene_shareImage::destroy(platform::SceneEvent&) {
  stopTimers();
  shareVisible = false;
  if (header) header.reset();
}

}  // namespace vantor
