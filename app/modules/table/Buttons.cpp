#include "modules/table/Buttons.h"

#include <cmath>

#include "config.h"
#include "functions/gui.h"
#include "modules/AppContext.h"
#include "modules/FontOffset.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/table/PlayerNames.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace vantor::table {

namespace {

constexpr platform::Color kWaitingColor{0.486f, 0.835f, 0.824f, 1};
constexpr double kLabelAlpha = 0.7, kPressedAlpha = 1;
constexpr double kPictureSize = 30, kPictureGap = 6;

bool inside(const platform::DisplayObject* o, double x, double y) {
  return o && o->contentBounds().contains(x, y);
}

}  // namespace

using platform::Group;
using platform::Rect;
using platform::Text;
using platform::TouchPhase;
using platform::Value;

Buttons::Buttons(Group* stackGroup, Group* potGroup, std::function<void()> show, std::function<void()> hide)
    : stack(stackGroup), pot(potGroup), onShow(std::move(show)), onHide(std::move(hide)) {
  using namespace platform;
  const auto& f = css.kvk.footer;
  const double top = css.H - f.height, third = std::floor(css.W / 3);
  Group* root = display::newGroup(nullptr);
  root->name = "buttons";
  group = root;

  auto band = [&](Group* g, Color c) {
    Rect* r = display::newRect(g, css.originX, top, css.maxVisibleX - css.originX, f.height);
    r->name = "band";
    r->setFillColor(c);
    return r;
  };

  // Banner "YOU ARE NEXT TO ACT".
  Group* n = display::newGroup(root);
  n->name = "next";
  band(n, f.color);
  Text* nt = display::newText(n, "YOU ARE NEXT TO ACT", 0, 0, css.fontLight, f.fontSize);
  nt->setFillColor(css.colors.white);
  nt->alpha = kLabelAlpha;
  vantor::setPosition(*nt, css.centerX, f.midY, 0.5, 0.5);
  nextText = nt;
  next = n;

  // The action bar.
  Group* bar = display::newGroup(root);
  bar->name = "actionBar";
  band(bar, f.color);
  for (int i = 1; i <= 2; ++i) {
    Rect* d = display::newRect(bar, i * third, top, 1, f.height);
    d->name = "divider";
    d->setFillColor(kFooterDividerColor);
  }
  auto makeButton = [&](Button& b, const char* name, const char* label, int column) {
    b.name = name;
    Group* g = display::newGroup(bar);
    g->name = name;
    Rect* hit = display::newRect(g, column * third, top, third, f.height);
    hit->name = "bg";
    hit->isVisible = false;
    hit->isHitTestable = true;
    Text* t = display::newText(g, label, 0, 0, css.fontLight, f.fontSize);
    t->name = "txt";
    t->setFillColor(css.kvk.buttonColor);
    t->alpha = kLabelAlpha;
    vantor::setPosition(*t, column * third + third / 2, f.midY, 0.5, 0.5);
    g->alpha = 0;
    b.group = g;
    b.bg = hit;
    b.txt = t;
  };
  makeButton(fold, "fold", "FOLD", 0);
  makeButton(check, "check", "CHECK", 1);
  makeButton(call, "call", "CALL", 1);
  makeButton(bet, "bet", "BET", 2);
  bar->alpha = 0;
  bar->y = f.height;
  buttons = bar;

  // The waiting banner: picture frame, gap and text centred together.
  Group* w = display::newGroup(root);
  w->name = "waiting";
  band(w, kWaitingColor);
  Group* frame = display::newGroup(w);
  frame->name = "picture";
  RoundedRect* border = display::newRoundedRect(frame, 0, 0, kPictureSize, kPictureSize, 3);
  border->name = "frame";
  border->setFillColor(css.mainBgColor);
  border->strokeWidth = 2;
  border->setStrokeColor(css.colors.red.r, css.colors.red.g, css.colors.red.b);
  border->setStrokeImage("img/brush2.png");
  pictureFrame = frame;
  Text* wt = display::newText(w, "WAITING", 0, 0, css.fontLight, f.fontSize);
  wt->name = "txt";
  wt->setFillColor(css.colors.white);
  waitingText = wt;
  waiting = w;
  std::weak_ptr<bool> alive = alive_;
  frame->addEventListener("tap", [this, alive](Event&) {
    if (alive.expired() || p2Name.empty()) return false;
    guiServices().showStatistics(p2Name);
    return true;
  });

  chipButtons = std::make_unique<ChipButtons>(std::vector<long long>{10, 50, 100, 500});
  root->insert(chipButtons->getGroup());

  check.group->addEventListener("touch", [this, alive](Event& e) {
    return !alive.expired() && e.touch && actionTouch(check, *e.touch, "userChecked");
  });
  call.group->addEventListener("touch", [this, alive](Event& e) {
    return !alive.expired() && e.touch && actionTouch(call, *e.touch, "userCalled");
  });
  fold.group->addEventListener("touch", [this, alive](Event& e) {
    return !alive.expired() && e.touch && actionTouch(fold, *e.touch, "userFolded");
  });
  bet.group->addEventListener("touch", [this, alive](Event& e) {
    return !alive.expired() && e.touch && betTouch(*e.touch);
  });
}

Buttons::~Buttons() {
  platform::transition::cancel(barSlide_);
  platform::transition::cancel(chipSlide_);
}

void Buttons::slideIn(Group* g) {
  using namespace platform;
  if (!g) return;
  g->toFront();
  g->y = 0;
  g->alpha = 1;
  TransitionParams p;
  p.y = css.kvk.footer.height;
  p.time = css.kvk.footer.transitionTime;
  p.easing = css.kvk.footer.transition;
  if (g == buttons.get()) {
    transition::cancel(barSlide_);
    barSlide_ = transition::from(g, p);
  } else {
    transition::from(g, p);
  }
}

void Buttons::enablingButton() {
  if (beingShown) return;
  beingShown = true;
  slideIn(buttons.get());
  if (onShow) onShow();
}

bool Buttons::enable(Button& b) {
  if (b.enabled) return false;
  enablingButton();
  b.enabled = true;
  if (Group* g = b.group.get()) g->alpha = 1;
  if (&b == &bet) {
    std::weak_ptr<bool> alive = alive_;
    if (Group* s = stack.get())
      stackTapHandle_ = s->addEventListener("touch", [this, alive](platform::Event& e) {
        return !alive.expired() && e.touch && stackTap(*e.touch);
      });
    if (Group* p = pot.get())
      potTapHandle_ = p->addEventListener("touch", [this, alive](platform::Event& e) {
        return !alive.expired() && e.touch && confirmBet(*e.touch);
      });
    if (Group* c = chipButtons->confirm.group.get())
      confirmTapHandle_ = c->addEventListener("touch", [this, alive](platform::Event& e) {
        return !alive.expired() && e.touch && confirmBet(*e.touch);
      });
  }
  return true;
}

bool Buttons::disable(Button& b) {
  if (!b.enabled) return false;
  b.enabled = false;
  if (&b == &bet) {
    if (Group* s = stack.get()) s->removeEventListener(stackTapHandle_);
    if (Group* p = pot.get()) p->removeEventListener(potTapHandle_);
    if (Group* c = chipButtons->confirm.group.get()) c->removeEventListener(confirmTapHandle_);
    stackTapHandle_ = potTapHandle_ = confirmTapHandle_ = platform::ListenerHandle();
  }
  return true;
}

void Buttons::onHideButtons() {
  if (!beingShown) return;
  if (onHide) onHide();
  hideNext();
  if (_tutorialEnabled) {
    platform::timer::performWithDelay(1000, [] {
      if (platform::composer::manager().currentName() == "scenes.scene_gameView")
        platform::dispatchEvent(Value{{"name", "tutorial"}, {"id", "gameView_buttonsHiding"}});
    });
  }
}

bool Buttons::disableAll() {
  using namespace platform;
  onHideButtons();
  disable(check);
  disable(call);
  disable(bet);
  disable(fold);
  const auto& f = css.kvk.footer;
  TransitionParams p;
  p.y = f.height;
  p.time = f.transitionTime;
  p.easing = f.transition;
  if (Group* c = chipButtons->getGroup()) {
    transition::cancel(chipSlide_);
    chipSlide_ = transition::to(c, p);
  }
  if (Group* bar = buttons.get()) {
    std::weak_ptr<bool> alive = alive_;
    p.onComplete = [this, alive](DisplayObject*) {
      if (alive.expired()) return;
      for (Button* b : {&check, &call, &bet, &fold})
        if (Group* g = b->group.get()) g->alpha = 0;
    };
    transition::cancel(barSlide_);
    barSlide_ = transition::to(bar, p);
  }
  beingShown = false;
  return true;
}

void Buttons::showNext() {
  if (bannerInFront == "next") return;
  bannerInFront = "next";
  slideIn(next.get());
}

void Buttons::hideNext() {
  bannerInFront = "waiting";
  if (Group* n = next.get()) n->alpha = 0;
}

void Buttons::showWaiting() {
  if (bannerInFront == "waiting") return;
  bannerInFront = "waiting";
  slideIn(waiting.get());
}

void Buttons::setP2Name(const std::string& name) {
  const std::string shown = withSubstituteName(name);
  p2Name = shown;
  Text* t = waitingText.get();
  Group* frame = pictureFrame.get();
  if (!t || !frame) return;
  t->setText(platform::upperAscii("Waiting for " + shown));
  const double total = kPictureSize + kPictureGap + t->width();
  const double left = css.centerX - total / 2, midY = css.kvk.footer.midY;
  frame->x = left;
  frame->y = midY - kPictureSize / 2;
  vantor::setPosition(*t, left + kPictureSize + kPictureGap, midY, 0, 0.5);
  // The picture fills the framed square itself, drawn inside its stroke.
  if (platform::DisplayObject* square = frame->child(0)) appContext().userPictures->fill(shown, *square, true, true);
}

void Buttons::dispatchOn(Button& b, Value event) {
  if (Group* g = b.group.get()) g->dispatchEvent(std::move(event));
}

bool Buttons::actionTouch(Button& b, const platform::TouchEvent& t, const char* eventName) {
  Group* g = b.group.get();
  Text* label = b.txt.get();
  if (t.phase == TouchPhase::Began) {
    Sound_.play("menu", "buttonPress");
    platform::touch::setFocus(g, t.id);
    if (label) label->alpha = kPressedAlpha;
    return true;
  }
  if (t.phase == TouchPhase::Ended && platform::touch::focus(t.id) == g) {
    Sound_.play("menu", "buttonRelease");
    platform::touch::setFocus(nullptr, t.id);
    if (label) label->alpha = kLabelAlpha;
    if (inside(b.bg.get(), t.x, t.y)) {
      if (&b == &fold && check.enabled) {
        foldConfirm();
      } else {
        dispatchOn(b, Value{{"name", eventName}});
        disableAll();
      }
    }
    return true;
  }
  return true;
}

void Buttons::foldConfirm() {
  std::weak_ptr<bool> alive = alive_;
  popupQueue().show(PopupOptions::fromCatalogue(
      "", "game_fold_confirm_popup_title", "game_fold_confirm_popup_msg", {},
      {{"game_fold_confirm_popup_button",
        [this, alive] {
          if (alive.expired()) return;
          dispatchOn(fold, Value{{"name", "userFolded"}});
          disableAll();
        }},
       {"button_cancel", {}}}));
}

bool Buttons::betTouch(const platform::TouchEvent& t) {
  if (!bet.enabled && platform::touch::focus(t.id) != bet.group.get()) return false;
  Group* g = bet.group.get();
  Text* label = bet.txt.get();
  if (t.phase == TouchPhase::Began) {
    Sound_.play("menu", "buttonPress");
    platform::touch::setFocus(g, t.id);
    if (label) label->alpha = kPressedAlpha;
    platform::dispatchEvent(Value{{"name", "tutorial"}, {"id", "betButton"}});
  } else if (t.phase == TouchPhase::Ended && platform::touch::focus(t.id) == g) {
    platform::touch::setFocus(nullptr, t.id);
    if (label) label->alpha = kLabelAlpha;
    if (bet.enabled && inside(bet.bg.get(), t.x, t.y)) dispatchOn(bet, Value{{"name", "userShowChips"}});
  }
  return true;
}

bool Buttons::stackTap(const platform::TouchEvent& t) {
  if (!bet.enabled) return false;
  if (t.phase == TouchPhase::Ended) dispatchOn(bet, Value{{"name", "userRaised"}, {"isStack", true}});
  return true;
}

bool Buttons::confirmBet(const platform::TouchEvent& t) {
  if (!bet.enabled) return false;
  if (t.phase == TouchPhase::Began) {
    Sound_.play("menu", "click");
  } else if (t.phase == TouchPhase::Ended) {
    Sound_.play("menu", "click2");
    dispatchOn(bet, Value{{"name", "userBet"}});
  }
  return true;
}

}  // namespace vantor::table
