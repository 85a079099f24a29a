/*
 * Builds and drives the view of one heads-up table: cards, stacks, pot, captions, buttons, replay
 * controls and the game-over bar. Most game steps don't touch the widgets at once but queue
 * tweens, writes, pauses and events on `seq`, which plays them in order after `startSequence`;
 * variants marked `skip` or `immediate` leave the queue out. `init` has to run before anything
 * else uses the widgets, `resetTable` clears the table for reuse, and `resetPot` sets the
 * positions that `showPot` and `hidePot` move between. Queued functions check `alive_` before they
 * touch the view.
 */
#include "modules/table/Kvk.h"

#include <algorithm>
#include <cmath>

#include "config.h"
#include "modules/AppContext.h"
#include "modules/FontOffset.h"
#include "modules/I18N.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/table/GlyphSheets.h"
#include "modules/table/PlayerNames.h"
#include "modules/table/TableImages.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace vantor::table {

namespace {

constexpr int kFadeMs = 300;
constexpr double kDealerGap = 8;

// An empty hand gives an empty array, which the listeners of "event_knownCards" take as "no cards
// held".
platform::Value keysValue(const CardKeys& keys) {
  platform::Value list = platform::Value::array();
  for (int k : keys) list.push_back(k);
  return list;
}

platform::TransitionParams tween(double alpha, int ms) {
  platform::TransitionParams p;
  p.alpha = alpha;
  p.time = ms;
  return p;
}

}  // namespace

using platform::Group;
using platform::Image;
using platform::Rect;
using platform::Text;
using platform::Value;

// ---- Write hooks

void Kvk::Card::write(const Value& value) {
  // A value that is not a number leaves the card as it was.
  if (!widget || !value.is_number()) return;
  key = static_cast<int>(value.get<double>());
  widget->setCard(key);
  // The modifier is read when the write runs, not when it was queued, so a change of speed in
  // between still counts.
  widget->slideIn(fromAbove, css.kvk.dealSpeed * view->seq.speedModifier());
}

void Kvk::DealerButton::write(const Value& value) {
  using namespace platform;
  Image* img = image.get();
  if (!img || !view) return;
  // Any value but the string "bottom" puts the button on the top side.
  const bool bottom = value.is_string() && value.get<std::string>() == "bottom";
  const auto& k = css.kvk;
  const double half = k.dealerButton.height / 2;
  const double x = k.minX + k.dealerButton.width / 2;
  // The button's centre lies one gap and half its height beyond the cards' inner edge. With a
  // button 20 high that is 8 + 10 = 18 towards the middle of the table, on either side.
  const double y = bottom ? k.maxY - view->playerCardH - kDealerGap - half : k.minY + view->playerCardH + kDealerGap + half;
  const std::string tag = "dealerButton" + std::to_string(view->tableNo());
  // The tag carries the table number, so a move still running here is stopped without touching the
  // button of another table.
  transition::cancel(tag);
  // Captures by value because it may run as `onComplete`, a second after this method has returned.
  auto grow = [tag, x, y](DisplayObject* o) {
    o->x = x;
    o->y = y;
    TransitionParams p;
    p.xScale = p.yScale = 1;
    p.time = 1000;
    p.easing = easing::outElastic;
    p.tag = tag;
    transition::to(o, p);
  };
  // A visible button first shrinks to nothing at its old place and then grows at the new one, two
  // seconds in all. One at scale 0 has nothing to shrink and grows straight away.
  if (img->xScale > 0) {
    TransitionParams p;
    p.xScale = p.yScale = 0;
    p.time = 1000;
    p.easing = easing::inElastic;
    p.tag = tag;
    p.onComplete = grow;
    transition::to(img, p);
  } else {
    grow(img);
  }
}

// ---- Building

Kvk::Kvk(int tableNo) : tableNo_(tableNo) {}

Kvk::~Kvk() {
  // Queued steps point at cards and labels this object owns, so the queue is emptied before they
  // go.
  seq.reset();
  for (auto& [id, h] : listeners_)
    if (auto* o = h.obj.get()) o->removeEventListener(h.handle);
  if (Image* d = dealerButton.image.get()) platform::transition::cancel(d);
}

void Kvk::init(Group* group) {
  using namespace platform;
  // A second call does nothing while the first call's group is alive.
  if (kvk) return;
  const auto& k = css.kvk;
  tableGroup = group;
  // Set before anything is placed: the cards below and later the dealer button are positioned from
  // it.
  playerCardH = playerCardW * k.cardHeightRatio;

  Rect* b = display::newRect(group, css.originX, css.originY, css.maxVisibleX - css.originX,
                             css.maxVisibleY - css.originY);
  b->name = "bg";
  b->setFillColor(css.mainBgColor);
  bg = b;
  Group* v = display::newGroup(group);
  v->name = "kvk";
  kvk = v;

  const double card2X = k.minX + playerCardW + 4;
  const double stackX = card2X + playerCardW + 6;

  // The stacks first: the captions stand on their labels.
  auto sheet = numbersSheet().imageSheet();
  // The bottom stack stands on its line (anchor 1), the top one hangs from it.
  auto newStack = [&](double anchorY, double atY) {
    auto s = std::make_unique<Stacks>("stack.png", k.stackLabelWidth, k.stackLabelHeight, k.stackWidthMin,
                                      k.stackWidthMax, 0, 0, sheet, numbersSheet(), 0, anchorY, true);
    s->init(2000, stackX, atY);
    return s;
  };
  p1Stack = newStack(1, k.maxY);
  p2Stack = newStack(0, k.minY);

  // 1. Captions.
  top.txt = std::make_unique<ActionText>("top", "top" + std::to_string(tableNo_));
  top.txt->setPosition(stackX, k.minY + p2Stack->labelHeight);
  top.txt->init();
  bottom.txt = std::make_unique<ActionText>("bottom", "bottom" + std::to_string(tableNo_));
  bottom.txt->setPosition(stackX, k.maxY - p1Stack->labelHeight);
  bottom.txt->init();
  v->insert(top.txt->getGroup());
  v->insert(bottom.txt->getGroup());
  // The writers take the queue and the captions that this object owns; `broadcastAction` queues
  // its texts through them.
  top.writer = std::make_unique<ActionTextWriter>(seq, tableNo_, *top.txt);
  bottom.writer = std::make_unique<ActionTextWriter>(seq, tableNo_, *bottom.txt);

  // 2. Player cards.
  Group* pc1 = display::newGroup(v);
  pc1->name = "player1Cards";
  player1Cards = pc1;
  Group* pc2 = display::newGroup(v);
  pc2->name = "player2Cards";
  player2Cards = pc2;
  // `view` has to be set here, since a card's `write` takes its speed from the view's queue.
  auto makeCard = [&](Card& c, Group* parent, double x, double y, double w, double h, bool fromAbove) {
    c.view = this;
    c.fromAbove = fromAbove;
    c.widget = std::make_unique<Cards>(w, h);
    c.widget->setPosition(x, y);
    parent->insert(c.group());
  };
  // The player's two cards slide in from below, the opponent's two from above; `queueSlideOut` is
  // called with the matching direction.
  makeCard(p1(0), pc1, k.minX, k.maxY - playerCardH, playerCardW, playerCardH, false);
  makeCard(p1(1), pc1, card2X, k.maxY - playerCardH, playerCardW, playerCardH, false);
  makeCard(p2(0), pc2, k.minX, k.minY, playerCardW, playerCardH, true);
  makeCard(p2(1), pc2, card2X, k.minY, playerCardW, playerCardH, true);

  // 3. Debug game id, 4. game name.
  Text* id = display::newText(v, "", 0, 0, "native.systemFont", 10);
  id->name = "gameId";
  id->anchorX = id->anchorY = 0.5;
  id->rotation = 90;
  id->x = css.maxVisibleX - 5;
  id->y = css.maxVisibleY / 2;
  id->alpha = _debug.isSet("showGameID") ? 1 : 0;
  gameId = id;
  Text* name = display::newText(v, "", 0, 0, css.font, k.defaultFontPx);
  name->name = "gameName";
  name->alpha = k.gameNameAlpha;
  gameName = name;

  // 5. Stacks, 6. pot.
  Group* s1 = display::newGroup(v);
  s1->name = "bottomStackGroup";
  s1->insert(p1Stack->getGroup());
  p1StackGroup = s1;
  Group* s2 = display::newGroup(v);
  s2->name = "topStackGroup";
  s2->insert(p2Stack->getGroup());
  p2StackGroup = s2;
  Group* pg = display::newGroup(v);
  pg->name = "potGroup";
  pg->x = k.potX;
  pg->y = k.potY;
  pot = std::make_unique<Chips>("pot.png", k.potLabelWidth, k.potLabelHeight, k.potWidthMin, k.potWidthMax, 0, 0,
                                sheet, numbersSheet(), 0, 1, false);
  pg->insert(pot->getGroup());
  potGroup = pg;

  // 7. Pot hider, 8. and 9. the player cards' masks.
  Rect* hider = display::newRect(v, k.potX, k.potY, k.potX + k.potWidthMin, 1);
  hider->name = "potHider";
  hider->setFillColor(css.mainBgColor);
  potHider = hider;
  // The masks are made after the cards and so lie over them, in the background colour: a card that
  // slides past the edge line seems to vanish. They end 2 short of the stacks' x, which leaves the
  // stacks uncovered.
  Rect* m1 = display::newRect(v, css.originX, k.maxY, stackX - 2 - css.originX, css.maxVisibleY - k.maxY);
  m1->name = "p1Mask";
  m1->setFillColor(css.mainBgColor);
  p1Mask = m1;
  Rect* m2 = display::newRect(v, css.originX, css.originY, stackX - 2 - css.originX, k.minY - css.originY);
  m2->name = "p2Mask";
  m2->setFillColor(css.mainBgColor);
  p2Mask = m2;

  // 10. Board cards and their mask.
  Group* board = display::newGroup(v);
  board->name = "cards";
  cards = board;
  // The loop counts from 0 but `cardCommunityCx` from 1, hence the `i + 1`.
  for (int i = 0; i < 5; ++i)
    makeCard(community(i), board, k.cardCommunityCx(i + 1), k.cardCommunityY, k.cardCommunityWidth,
             k.cardCommunityHeight, false);
  // Board cards leave downwards, so their mask is a strip one card high right under them.
  Rect* cm = display::newRect(v, css.originX, k.cardCommunityY + k.cardCommunityHeight, css.maxVisibleX - css.originX,
                              k.cardCommunityHeight);
  cm->name = "communityMask";
  cm->setFillColor(css.mainBgColor);
  communityMask = cm;

  // 11. Game-text roll.
  gameText = std::make_unique<NotificationRoll>(3, css.fontLight, 19, k.gameText.x, k.gameText.y, 0.9, 0.2);
  v->insert(gameText->getGroup());
  gameText->init();

  // 12. Replay and fast-forward, each over a wider touch area.
  replayX = k.cardCommunityCx(5) + k.cardCommunityWidth;
  replayY = k.cardCommunityY + k.cardCommunityHeight + 4;
  std::weak_ptr<bool> alive = alive_;
  auto makeControl = [&](const std::string& file, double w, double h, const char* nm, Handle<Rect>& area,
                         std::function<void()> onTap) {
    // For the 20 x 20 replay image the area is 60 x 80: 20 wider on the left, right and top, and
    // 40 deeper at the bottom.
    Rect* a = display::newRect(v, replayX - w - 20, replayY - 20, w + 40, h + 60);
    a->name = std::string(nm) + "Touch";
    a->isVisible = false;
    a->isHitTestable = true;
    area = a;
    Image* img = newTableImage(v, css.image(file), w, h);
    img->name = nm;
    img->anchorX = 1;
    img->x = replayX;
    img->y = replayY;
    img->alpha = 0;
    Handle<Image> weakImg(img);
    a->addEventListener("tap", [alive, weakImg, onTap](Event&) {
      Image* i = weakImg.get();
      // A transparent control does not take the tap, so the other control's area at the same place
      // can still get it.
      if (alive.expired() || !i || i->alpha <= 0) return false;
      onTap();
      return true;
    });
    return img;
  };
  replayButton = makeControl("replay.png", 20, 20, "replayButton", replayTouch, [this] { onReplayTap(); });
  fastForwardButton =
      makeControl("fastForward.png", 22, 18, "fastForwardButton", fastForwardTouch, [this] { onFastForwardTap(); });

  // 13. Footer.
  buttons = std::make_unique<Buttons>(
      s1, pg, [] {},
      [this, alive] {
        if (!alive.expired() && chipButtons) chipButtons->disable();
      });
  // A plain pointer into `buttons`, which owns the row; it is valid only as long as `buttons` is.
  chipButtons = buttons->chipButtons.get();
  v->insert(buttons->getGroup());
  chipButtons->getGroup()->addEventListener("userClosedChips", [this, alive](Event&) {
    if (alive.expired()) return false;
    // Closing the chip row also takes down the player's own caption. Returning false leaves the
    // event unhandled here.
    chipButtons->disable();
    bottom.txt->hide();
    return false;
  });

  // 14. Dealer button.
  dealerButton.view = this;
  Image* d = newTableImage(v, k.dealerButton.image, k.dealerButton.width, k.dealerButton.height);
  d->name = "dealerButton";
  d->anchorX = d->anchorY = 0.5;
  d->alpha = k.dealerButton.alpha;
  // Scale 0 is how the button is hidden, and `DealerButton::write` reads it to skip the shrinking
  // step.
  d->xScale = d->yScale = 0;
  dealerButton.image = d;

  // 15. Game-over bar, 16. vignette.
  gameOverBar = std::make_unique<GameOver>(tableNo_);
  v->insert(gameOverBar->group.get());
  Image* vig = newTableImage(v, "img/vignette.png", css.W, css.H - k.header.height);
  vig->name = "vignette";
  vig->x = 0;
  vig->y = k.header.height;
  vig->alpha = 0;
  vignette = vig;

  b->addEventListener("tap", [this, alive](Event& e) { return !alive.expired() && onTableTap(e); });

  myTurn = true;
}

bool Kvk::onTableTap(const platform::Event& e) {
  // Exactly two, so the third tap of a quick series does not check again.
  if (!doubleTapChecks || platform::getInt(e.data, "numTaps") != 2) return false;
  const double x = platform::getNumber(e.data, "x"), y = platform::getNumber(e.data, "y");
  // The footer's controls and the stack and pot take touches of their own
  // but not taps, so their taps reach the background: a quick second tap
  // on FOLD must not check.
  if (y >= css.H - css.kvk.footer.height) return false;
  for (platform::DisplayObject* o : {static_cast<platform::DisplayObject*>(p1StackGroup.get()),
                                     static_cast<platform::DisplayObject*>(potGroup.get()),
                                     static_cast<platform::DisplayObject*>(buttons->bet.bg.get())})
    if (o && o->contentBounds().contains(x, y)) return false;
  // Sent to the check button itself, so listeners added for that widget hear the double tap just
  // as they hear its other events.
  if (Group* g = buttons->check.group.get()) g->dispatchEvent(Value{{"name", "userChecked"}});
  return true;
}

bool Kvk::resetTable() {
  if (Image* r = replayButton.get()) {
    platform::transition::cancel(r);
    r->alpha = 0;
  }
  // Both queues are emptied before the widgets are set, or a step left in them could later write
  // over the cleared table.
  seq.reset();
  gameText->seq.reset();
  buttons->disableAll();
  for (Card& c : all) {
    c.widget->hide();
    // `win` may have dimmed cards and stacks to 0.3, so the next hand needs their full alpha back.
    if (Group* g = c.group()) g->alpha = 1;
  }
  if (resetCardContainerColors) resetCardContainerColors(tableNo_);
  if (Group* g = p1StackGroup.get()) g->alpha = 1;
  if (Group* g = p2StackGroup.get()) g->alpha = 1;
  if (Image* d = dealerButton.image.get()) {
    platform::transition::cancel("dealerButton" + std::to_string(tableNo_));
    // With the scale back at 0, the next dealer move grows the button in place instead of
    // shrinking it first.
    d->xScale = d->yScale = 0;
  }
  gameText->clear();
  p1Stack->write(0);
  p2Stack->write(0);
  pot->write(0);
  gameOverBar->hide();
  // These undo `disableEndGameAssets`, which the end of the previous game may have called.
  pot->enable();
  top.txt->enable();
  bottom.txt->enable();
  bottom.txt->hide();
  return true;
}

// ---- Buttons and listeners

Buttons::Button* Kvk::button(ViewButton b) {
  switch (b) {
    case ViewButton::check: return &buttons->check;
    case ViewButton::call: return &buttons->call;
    case ViewButton::bet: return &buttons->bet;
    case ViewButton::fold: return &buttons->fold;
  }
  return nullptr;
}
// The cast is sound because the lookup changes nothing and the result is handed out as const
// again.
const Buttons::Button* Kvk::button(ViewButton b) const { return const_cast<Kvk*>(this)->button(b); }

bool Kvk::isEnabled(ViewButton b) const { return button(b)->enabled; }
bool Kvk::enable(ViewButton b) { return buttons->enable(*button(b)); }
bool Kvk::disable(ViewButton b) { return buttons->disable(*button(b)); }
void Kvk::disableAll() { buttons->disableAll(); }
bool Kvk::enableChipButtons() { return chipButtons->enable(); }

platform::DisplayObject* Kvk::widget(ViewWidget w) const {
  switch (w) {
    case ViewWidget::check: return buttons->check.group.get();
    case ViewWidget::call: return buttons->call.group.get();
    case ViewWidget::bet: return buttons->bet.group.get();
    case ViewWidget::fold: return buttons->fold.group.get();
    case ViewWidget::chipRow: return chipButtons->getGroup();
  }
  return nullptr;
}

// Returns an id for `removeListener`, or 0 when the widget does not exist and nothing was added.
// The callback gets only the event's data and its return value goes back to the dispatcher.
int Kvk::addListener(ViewWidget w, const std::string& eventName, Listener fn) {
  platform::DisplayObject* o = widget(w);
  if (!o) return 0;
  auto h = o->addEventListener(eventName, [fn = std::move(fn)](platform::Event& e) { return fn(e.data); });
  const int id = nextListener_++;
  // The widget is kept as a handle because it may be removed before its listener is; removal then
  // finds null and skips it.
  listeners_[id] = {platform::Handle<platform::DisplayObject>(o), h};
  return id;
}

void Kvk::removeListener(int handle) {
  auto it = listeners_.find(handle);
  // An unknown or already removed id is ignored, so removing twice does no harm.
  if (it == listeners_.end()) return;
  if (auto* o = it->second.obj.get()) o->removeEventListener(it->second.handle);
  listeners_.erase(it);
}

// ---- Labels, vignette, binding

void Kvk::writeMyStack(long long value, bool wobble) { p1Stack->write(value, std::nullopt, wobble); }
void Kvk::writePot(long long value) { pot->write(value); }
double Kvk::vignetteAlpha() const { return vignette ? vignette->alpha : 0; }
void Kvk::setVignetteAlpha(double alpha) {
  if (Image* v = vignette.get()) {
    // A fade still running would overwrite the alpha set here on its next step.
    platform::transition::cancel(v);
    v->alpha = alpha;
  }
}
void Kvk::fadeVignette(double alpha, int ms) { fadeTo(vignette.get(), alpha, ms); }

// Cancels what is running on the object first, so the latest fade decides the final alpha.
void Kvk::fadeTo(platform::DisplayObject* obj, double alpha, int ms) {
  if (!obj) return;
  platform::transition::cancel(obj);
  platform::transition::to(obj, tween(alpha, ms));
}

void Kvk::setGame(const std::string& tid, const std::string& gid, const std::string& name, long long tableBet) {
  // Kept for the game-over bar, which `showGameOver` hands this bet.
  bet = tableBet;
  if (Text* t = gameId.get()) t->setText("TOURNEY: " + tid + "    GAME: " + gid);
  if (Text* t = gameName.get()) {
    t->setText(platform::upperAscii(name));
    vantor::setPosition(*t, css.kvk.gameNameX, css.kvk.gameNameY, 1, 0);
    t->alpha = css.kvk.gameNameAlpha;
  }
}

// Sizes the pot for a new maximum and puts it out of sight at once. With `potY` 200 and a minimum
// height of 40, the hider starts at 205 and is 45 high, and the hidden pot's line is 205 + 40 + 5
// = 250, the hider's lower edge.
void Kvk::resetPot(long long maximum) {
  pot->init(maximum);
  // The zero is written before the height is measured, so the hider is fitted to an empty pot.
  pot->write(0);
  const double minH = pot->calcMinHeight();
  Rect* hider = potHider.get();
  Group* pg = potGroup.get();
  if (!hider || !pg) return;
  hider->setHeight(minH + 5);
  hider->y = css.kvk.potY + 5;
  potHiddenY = hider->y + minH + 5;
  platform::transition::cancel(pg);
  pg->x = css.kvk.potX;
  pg->y = potHiddenY;
  pot->hidden = true;
}

// Writes both labels at once, past the queue; the first amount is not used.
void Kvk::displayStacks(long long, long long mine, long long opponents) {
  p1Stack->write(mine);
  p2Stack->write(opponents);
}

void Kvk::setP2Name(const std::string& name) {
  buttons->setP2Name(name);
  const std::string shown = withSubstituteName(name);
  // Lines already on screen may carry the substitute name; they are searched in upper case because
  // `broadcast` shows them that way.
  gameText->findReplaceInLines(platform::upperAscii(_l.get("random_substitute_name")), platform::upperAscii(shown));
}

// ---- Pot

void Kvk::showPot(bool immediate) {
  std::weak_ptr<bool> alive = alive_;
  // One function serves both ways: 0 ms jumps to the place at once, 900 ms springs there. `hidden`
  // changes when it runs, not when it is queued.
  auto raise = [this, alive](int ms) {
    if (alive.expired()) return;
    Group* pg = potGroup.get();
    if (!pg) return;
    pot->hidden = false;
    platform::transition::cancel(pg);
    if (ms == 0) {
      pg->y = css.kvk.potY;
      return;
    }
    platform::TransitionParams p;
    p.y = css.kvk.potY;
    p.time = ms;
    p.easing = platform::easing::outElastic;
    platform::transition::to(pg, p);
  };
  if (immediate) {
    // Takes effect ahead of steps still waiting in the queue.
    raise(0);
  } else {
    seq.addFunction([raise] { raise(900); }, "showPot");
  }
}

void Kvk::hidePot() {
  std::weak_ptr<bool> alive = alive_;
  seq.addFunction(
      [this, alive] {
        if (alive.expired()) return;
        Group* pg = potGroup.get();
        if (!pg) return;
        pot->hidden = true;
        platform::transition::cancel(pg);
        platform::TransitionParams p;
        // `potHiddenY` comes from `resetPot`, which therefore has to run before the first hide.
        p.y = potHiddenY;
        p.time = 900;
        p.easing = platform::easing::outQuad;
        platform::transition::to(pg, p);
      },
      "hidePot");
}

void Kvk::updatePotAmount(long long amount, long long maximum, bool skip, bool immediate) {
  // `immediate` is tested before `skip`, so a call with both still shows the pot and writes the
  // amount.
  if (immediate) {
    showPot(true);
    pot->write(amount);
    return;
  }
  if (skip) return;
  seq.addTextChange(pot.get(), amount, "pot");
  // The fuller the pot, the lower the sound's factor: 50 of 200 gives a share of 0.25 and (2 -
  // 0.25) * 1.3 = 2.275, a full pot 1.3. A maximum of 0 counts as share 0, which avoids the
  // division.
  const double share = maximum > 0 ? static_cast<double>(amount) / static_cast<double>(maximum) : 0;
  seq.addSound("poker", "stackChange", tableNo_, (2 - share) * 1.3);
}

void Kvk::updatePlayerChipCount(const std::string& side, long long chips, bool skip) {
  if (skip) return;
  if (side == "bottom") {
    seq.addTextChange(p1Stack.get(), chips, "bottomStack");
    // Queued behind the label change, so listeners hear of the count only after the table has
    // shown it. Only the player's own count is announced.
    seq.addEvent(Value{{"name", "event_knownChipCount"}, {"chips", chips}, {"tableNo", tableNo_}});
  } else {
    seq.addTextChange(p2Stack.get(), chips, "topStack");
  }
}

// ---- Cards

void Kvk::pause(int ms, bool skip, const std::string& label) {
  if (!skip) seq.addPauseTime(ms, label);
}

void Kvk::handStart() {
  // Brings back what `win` dimmed in the hand before.
  for (Card& c : all) seq.addTransitionTo(c.group(), tween(1, kFadeMs), false, "handStart");
  seq.addTransitionTo(p2StackGroup.get(), tween(1, kFadeMs), false, "handStart");
  seq.addTransitionTo(p1StackGroup.get(), tween(1, kFadeMs), false, "handStart");
}

void Kvk::moveDealerButton(const std::string& side) { seq.addTextChange(&dealerButton, side, "dealerButton"); }

void Kvk::deal(const std::string& dealerSide, const CardKeys& mine, const CardKeys& opponents, const CardKeys& board,
               bool skip) {
  for (int i = 0; i < 2; ++i) {
    // The player's cards are known from the start, so both keys are the same; a key not given
    // shows a back.
    p1(i).key = p1(i).finalKey = i < static_cast<int>(mine.size()) ? mine[i] : Cards::kFaceDown;
    // The opponent's cards are dealt face down while `finalKey` keeps the real value, or 0 if
    // unknown, for `showCards` and for marking the winning cards in `win`.
    p2(i).key = Cards::kFaceDown;
    p2(i).finalKey = i < static_cast<int>(opponents.size()) ? opponents[i] : 0;
  }
  // Board keys are only stored here; `dealCommunityCards` reads them later, so `deal` has to come
  // first.
  for (int i = 0; i < 5; ++i) community(i).key = community(i).finalKey = i < static_cast<int>(board.size()) ? board[i] : 0;
  // The side without the dealer button gets the first card, and the two sides then alternate.
  std::vector<Card*> order = dealerSide == "bottom" ? std::vector<Card*>{&p2(0), &p1(0), &p2(1), &p1(1)}
                                                    : std::vector<Card*>{&p1(0), &p2(0), &p1(1), &p2(1)};
  for (Card* c : order) {
    if (skip) {
      c->write(c->key);
    } else {
      // The key is passed along now, so a later change to the card's fields does not alter what
      // this step shows. The four cards take 4 * 300 = 1200 ms of pauses.
      seq.addTextChange(c, c->key, "deal");
      seq.addPauseTime(300, "deal");
    }
  }
  // Never more than two keys. The event is queued even with `skip`, so the header strip still
  // learns the hand when the queue plays.
  CardKeys known(mine.begin(), mine.begin() + std::min<size_t>(2, mine.size()));
  seq.addEvent(Value{{"name", "event_knownCards"}, {"cards", keysValue(known)}, {"tableNo", tableNo_}},
               "knownCards");
}

void Kvk::dealCommunityCards(const std::string&, const std::string& street, bool skip) {
  // Any street other than "turn" or "river" is dealt as the flop, cards 0 to 2.
  std::vector<int> which = street == "turn" ? std::vector<int>{3} : street == "river" ? std::vector<int>{4}
                                                                                      : std::vector<int>{0, 1, 2};
  for (int i : which) {
    Card& c = community(i);
    if (skip) {
      c.write(c.key);
      c.widget->show();
    } else {
      seq.addTextChange(&c, c.key, street);
      seq.addPauseTime(600, street);
    }
  }
  // With the 600 ms after each card, the flop pauses for 3 * 600 + 1000 = 2800 ms, the turn or
  // river for 1600 ms.
  if (!skip) seq.addPauseTime(1000, street);
}

void Kvk::queueSlideOut(Card& c, bool up, const char* label) {
  std::weak_ptr<bool> alive = alive_;
  // The plain pointer is used only after the `alive` check, because the card belongs to this view.
  Card* card = &c;
  seq.addFunction(
      [alive, card, up] {
        if (!alive.expired()) card->widget->slideOut(up);
      },
      label);
}

void Kvk::fold(const std::string& side) {
  if (side == "bottom") {
    // The empty list clears the player's pair in the header strip just before the cards leave the
    // table.
    seq.addEvent(Value{{"name", "event_knownCards"}, {"cards", Value::array()}, {"tableNo", tableNo_}});
    queueSlideOut(p1(0), false, "fold");
    queueSlideOut(p1(1), false, "fold");
  } else {
    queueSlideOut(p2(0), true, "fold");
    queueSlideOut(p2(1), true, "fold");
  }
}

void Kvk::showCards(const std::string& side, const CardKeys& shown) {
  // The player's own cards already lie face up, so that side only gets a pause.
  if (side != "top") {
    seq.addPauseTime(700, "showCards");
    return;
  }
  // The backs leave one after the other, then the same two cards come back with their faces. The
  // pauses add up to 400 + 600 + 600 + 2000 = 3600 ms.
  queueSlideOut(p2(0), true, "showCards");
  seq.addPauseTime(400, "showCards");
  queueSlideOut(p2(1), true, "showCards");
  seq.addPauseTime(600, "showCards");
  // A key not given falls back on the one stored by `deal`.
  seq.addTextChange(&p2(0), shown.size() > 0 ? shown[0] : p2(0).finalKey, "showCards");
  seq.addPauseTime(600, "showCards");
  seq.addTextChange(&p2(1), shown.size() > 1 ? shown[1] : p2(1).finalKey, "showCards");
  seq.addPauseTime(2000, "showCards");
}

void Kvk::gatherCards(const std::string&) {
  queueSlideOut(p1(0), false, "gatherCards");
  queueSlideOut(p1(1), false, "gatherCards");
  // Queued between the two sides, so the header strip clears as the player's own cards go.
  seq.addEvent(Value{{"name", "event_knownCards"}, {"cards", Value::array()}, {"tableNo", tableNo_}});
  queueSlideOut(p2(0), true, "gatherCards");
  queueSlideOut(p2(1), true, "gatherCards");
  for (int i = 0; i < 5; ++i) queueSlideOut(community(i), false, "gatherCards");
}

void Kvk::win(const std::string& winSide, const std::string& loseSide, const CardKeys& winFinal, bool showdown,
              int newRow, int round, const CardKeys& myFinal) {
  // Only a showdown marks cards; after a fold the stacks alone show who won.
  if (showdown) {
    for (Card& c : all) {
      bool any = false;
      for (int key : winFinal)
        if (key == c.finalKey) {
          seq.addTransitionTo(c.group(), tween(1, 300), false, "win");
          any = true;
        }
      if (!any) seq.addTransitionTo(c.group(), tween(0.3, 500), false, "win");
    }
  }
  auto stackOf = [this](const std::string& side) {
    return side == "bottom" ? p1StackGroup.get() : p2StackGroup.get();
  };
  seq.addTransitionTo(stackOf(winSide), tween(1, 300), false, "win");
  seq.addTransitionTo(stackOf(loseSide), tween(0.3, 500), false, "win");
  // Only a `newRow` of 1 queues the achievement event; the visible steps above are the same for
  // any value.
  if (newRow == 1)
    seq.addEvent(Value{{"name", "event_achievement_handEnd"},
                       {"round", round},
                       {"finalCards", keysValue(myFinal)},
                       {"handWon", winSide == "bottom"}});
}

// ---- Texts and captions

void Kvk::broadcast(const std::string& text, bool pauseAfter, bool immediate) {
  // The name is put in before the text is raised to upper case, so both end up in the form that
  // `setP2Name` searches for.
  const std::string line = platform::upperAscii(withSubstituteName(text));
  // Goes straight to the roll: no queue, no debug print, and `pauseAfter` has no effect.
  if (immediate) {
    gameText->addText(line, true);
    return;
  }
  if (_debug.isSet("printGameText")) platform::print("Game text: " + line);
  seq.addTextChange(gameText.get(), line, "broadcast");
  if (pauseAfter) seq.addPauseTime(1300, "broadcast");
}

void Kvk::broadcastAction(bool skip, const std::string& caption, const std::string& side, const std::string& amount,
                          bool immediate, const std::optional<std::string>& preText) {
  if (skip) return;
  // The immediate form writes the bottom caption whatever `side` says, and only this form uses
  // `preText`.
  if (immediate) {
    bottom.txt->addText(caption, amount, true, preText.value_or(""));
    return;
  }
  ActionTextWriter* w = side == "bottom" ? bottom.writer.get() : top.writer.get();
  seq.addTextChange(w, Value{{"text", caption}, {"amount", amount}}, "caption");
}

void Kvk::broadcastActionHide() { bottom.txt->hide(); }

// ---- Speeds, replay and fast-forward

void Kvk::setSpeedModifier(double factor) {
  seq.setSpeedModifier(factor);
  // The text roll has a queue of its own, so both need the factor or the texts would drift away
  // from the cards.
  gameText->seq.setSpeedModifier(factor);
}

void Kvk::addSpeedModifier(double factor, bool endFastForward) {
  seq.addSpeedModifier(factor, endFastForward);
  gameText->seq.addSpeedModifier(factor, endFastForward);
}

void Kvk::showReplayButton() {
  Image* r = replayButton.get();
  if (!r) return;
  r->x = replayX;
  r->y = replayY;
  const double left = replayX - r->width();
  // The button drops under the first text line if that line would run into it. With `replayX` 300
  // and a width of 20 the left edge is 280, so a line ending at 290 moves it down.
  if (gameText->firstLine && gameText->getfirstLineRightX() > left) r->y = gameText->getfirstLineBottomY();
  // The touch area follows the image and keeps its margin of 20 above it.
  if (Rect* a = replayTouch.get()) a->y = r->y - 20;
  fadeTo(r, 1, kFadeMs);
}

void Kvk::hideReplayButton() { fadeTo(replayButton.get(), 0, kFadeMs); }

std::string Kvk::fastForwardFadeTag() const { return "fastForwardFade" + std::to_string(tableNo_); }

void Kvk::queueFastForwardFade(double alpha) {
  // An at-once fade still under way (the hide when the last run ended)
  // would end after this step's tween and undo it.
  std::weak_ptr<bool> alive = alive_;
  seq.addFunction(
      [this, alive] {
        // Cancelled when the step plays, not when it is queued, so a fade started in the meantime
        // is caught too.
        if (!alive.expired()) platform::transition::cancel(fastForwardFadeTag());
      },
      "fastForwardFade");
  seq.addTransitionTo(fastForwardButton.get(), tween(alpha, kFadeMs), false, "fastForwardFade");
}

void Kvk::showFastForwardButton() { queueFastForwardFade(1); }

void Kvk::hideFastForwardButton(bool immediate) {
  if (!immediate) return queueFastForwardFade(0);
  if (Image* f = fastForwardButton.get()) {
    platform::transition::cancel(fastForwardFadeTag());
    platform::TransitionParams p = tween(0, kFadeMs);
    // The tag lets a later queued fade find this one and stop it.
    p.tag = fastForwardFadeTag();
    platform::transition::to(f, p);
  }
}

void Kvk::onReplayTap() {
  using namespace platform;
  setVignetteAlpha(0.3);
  // Put on the stage, not in the table's group, so the white flash does not depend on the table
  // view.
  Rect* flash = display::newRect(display::stage(), css.originX, css.originY, css.maxVisibleX - css.originX,
                                 css.maxVisibleY - css.originY);
  flash->name = "replayFlash";
  flash->setFillColor(css.colors.white);
  TransitionParams p = tween(0, kFadeMs);
  // Without this each tap would leave an invisible rectangle on the stage.
  p.onComplete = [](DisplayObject* o) { o->removeSelf(); };
  transition::to(flash, p);
  Sound_.play("menu", "click");
  Sound_.play("poker", "replay");
  // Sent last, when vignette, flash and sounds are already under way; the replay itself is up to
  // the listeners.
  dispatchEvent(Value{{"name", "replay"}});
}

void Kvk::onFastForwardTap() {
  Sound_.play("menu", "click");
  if (Image* f = fastForwardButton.get()) {
    platform::transition::cancel(fastForwardFadeTag());
    // Hidden at once, not faded: the control takes taps only while its alpha is above 0, so a
    // second tap is ignored.
    f->alpha = 0;
  }
  seq.fastForward();
  // The roll's own queue has to be sped up as well, or its lines would lag behind the table.
  gameText->seq.fastForward();
}

// ---- Turn and table end

void Kvk::setMyTurn(bool mine, const std::string& gid) {
  if (mine) {
    buttons->showNext();
  } else {
    buttons->showWaiting();
  }
  // The hook is optional; the last argument asks for the animated form of the turn change.
  if (setTurn) setTurn(gid, mine, true);
  myTurn = mine;
}

// Uses the bet stored by `setGame`, so that has to come first; a bet of 500 makes the bar show
// 1000.
void Kvk::showGameOver(bool won, bool timedOut) { gameOverBar->show(won, bet, timedOut); }

void Kvk::gameEnd(bool won, int hand, bool newEnd) {
  std::weak_ptr<bool> alive = alive_;
  seq.addFunction(
      [this, alive] {
        if (!alive.expired()) gameText->hideLinesExceptFirst();
      },
      "gameEnd");
  seq.addFunction(
      [this, alive, won] {
        if (!alive.expired()) showGameOver(won, false);
      },
      "gameEnd");
  // Gives the bar two seconds on screen before "event_gameOver" tells the rest of the app, so the
  // header tiles change only after it.
  seq.addPauseTime(2000, "gameEnd");
  seq.addEvent(
      Value{{"name", "event_gameOver"}, {"won", won}, {"hand", hand}, {"tableNo", tableNo_}, {"isNew", newEnd}});
}

void Kvk::disableEndGameAssets() {
  // Pot and captions stay disabled until `resetTable` enables them again.
  pot->disable();
  top.txt->disable();
  bottom.txt->disable();
}

int Kvk::startSequence(std::function<void()> onComplete) {
  // Fades the replay button out right away, before the first queued step plays.
  hideReplayButton();
  return seq.start(std::move(onComplete));
}

void Kvk::whenPlayed(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  // Joins the end of the queue, so `fn` runs after the steps queued before it, and not at all if
  // the view is gone by then.
  seq.addFunction(
      [alive, fn = std::move(fn)] {
        if (!alive.expired()) fn();
      },
      "played");
}

}  // namespace vantor::table
