/*
 * Draws the strip of mini tables and keeps it in step with the game by two routes: direct calls
 * from its owner and the two app-wide events. Both look a pair up by table number and ignore a
 * number without one, so `setTables` has to run before cards, results or turns can show. A pair's
 * `gameOver` flag then blocks dimming and cards sent by event, and its `disabled` flag blocks taps
 * and card events, until the next `setTables` clears both. The event and touch callbacks hold
 * `alive_` weakly and do nothing once the strip is destroyed.
 */
#include "modules/table/HeaderTables.h"

#include <cmath>

#include "modules/Bouncer.h"
#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr double kTileGrey = 64.0 / 255, kBlackGrey = 0.4, kDimAlpha = 0.2, kFadeMs = 300;
constexpr double kTapSlack = 10;  // how far a pair's touch may move and still count
constexpr const char* kTableScene = "scenes.scene_gameView";

// Pairs and selectors sit at the cards' x; the selector is centred there.
double selectorX(int slide) { return std::floor(24.0 * slide + 4.0 * (slide - 1) - 12); }

}  // namespace

HeaderTables::HeaderTables() {
  using namespace platform;
  Group* g = display::newGroup(nullptr);
  g->name = "headerTables";
  group = g;
  auto makeSelector = [&](Selector& s, const char* name, double rotation) {
    Image* i = newTableImage(g, css.kvk.header.selector, 8, 6);
    i->name = name;
    i->anchorX = 0.5;
    i->anchorY = rotation ? 0.5 : 0;
    i->rotation = rotation;
    i->x = 0;
    i->y = rotation ? 46 - 3 : 0;  // turned over about its centre: bottom at 46
    i->alpha = 0;
    s.image = i;
  };
  makeSelector(selector, "selector", 0);
  makeSelector(selector2, "selector2", 180);

  std::weak_ptr<bool> alive = alive_;
  listeners_.push_back(addEventListener("event_knownCards", [this, alive](Event& e) {
    if (alive.expired()) return;
    int tableNo = e["tableNo"].is_number() ? e["tableNo"].get<int>() : 0;
    Pair* p = pair(tableNo);
    if (!p) return;
    if (p->disabled) {
      print("HeaderTables: cards for hidden table ", tableNo);
      return;
    }
    std::vector<int> cards;
    if (e["cards"].is_array())
      for (const auto& c : e["cards"]) cards.push_back(c.get<int>());
    if (!cards.empty()) {
      // A decided pair keeps its result tiles; cards that arrive late are dropped.
      if (!p->gameOver) setCards(tableNo, cards);
    } else {
      // An empty or absent list means the player holds no cards there now, for instance after a
      // fold.
      p->card1->hide();
      p->card2->hide();
    }
  }));
  listeners_.push_back(addEventListener("event_gameOver", [this, alive](Event& e) {
    if (alive.expired()) return;
    std::optional<bool> won;
    if (e["won"].is_boolean()) won = e["won"].get<bool>();
    setWonLost(e["tableNo"].is_number() ? e["tableNo"].get<int>() : 0,
               e["hand"].is_number() ? e["hand"].get<int>() : 0, won);
  }));
}

HeaderTables::~HeaderTables() {
  // Dropped first, so a callback that fires during the teardown below already sees the strip as
  // gone. Listeners are only taken out while a runtime exists.
  alive_.reset();
  if (platform::hasRuntime())
    for (auto& l : listeners_) platform::removeEventListener(l);
  if (platform::Group* g = group.get()) g->removeSelf();
}

HeaderTables::Pair* HeaderTables::pair(int tableNo) {
  auto it = tables.find(tableNo);
  return it == tables.end() ? nullptr : &it->second;
}

HeaderTables::Pair& HeaderTables::makePair(int tableNo) {
  using namespace platform;
  // References into a std::map survive later insertions, so the returned pair stays good while
  // others are made.
  Pair& p = tables[tableNo];
  p.tableNo = tableNo;
  Group* g = display::newGroup(group.get());
  g->name = "table" + std::to_string(tableNo);
  g->x = (tableNo - 1) * kPitch;
  p.group = g;
  Rect* area = display::newRect(g, 0, 0, kPitch, css.kvk.header.height);
  area->name = "touchArea";
  // Not drawn yet still hit, so touches in the gaps between the cards count for the pair too.
  area->isVisible = false;
  area->isHitTestable = true;
  p.touchArea = area;
  auto makeCard = [&](double y) {
    auto c = std::make_unique<Cards>(kCardW, kCardH);
    g->insert(c->getCard());
    c->setPosition(0, y, kCardW, kCardH);
    c->setContainerColor(kTileGrey, kTileGrey, kTileGrey);
    c->setBlackColor(kBlackGrey, kBlackGrey, kBlackGrey);
    c->setCard(Cards::kFaceDown);
    return c;
  };
  p.card1 = makeCard(kCardY);
  p.card2 = makeCard(kCardY + kCardH + kCardGap);
  std::weak_ptr<bool> alive = alive_;
  // Captures the table number, not the pair; `onPairTouch` looks the pair up anew.
  g->addEventListener("touch", [this, alive, tableNo](Event& e) {
    return !alive.expired() && e.touch && onPairTouch(tableNo, *e.touch);
  });
  // The selectors stay over the pairs.
  if (Image* s = selector.image.get()) s->toFront();
  if (Image* s = selector2.image.get()) s->toFront();
  return p;
}

bool HeaderTables::onPairTouch(int tableNo, const platform::TouchEvent& t) {
  using namespace platform;
  Pair* p = pair(tableNo);
  if (!p) return false;
  Group* g = p->group.get();
  if (t.phase == TouchPhase::Began) {
    // Kept to its end, so a release elsewhere is this pair's to ignore.
    touch::setFocus(g, t.id);
    p->wandered = false;
    return true;
  }
  // Once set, the flag lasts to the end of the touch: a finger that strays 12 and comes back to 3
  // from its start is still no tap.
  bool far = std::hypot(t.x - t.xStart, t.y - t.yStart) > kTapSlack;
  if (far) p->wandered = true;
  if (t.phase == TouchPhase::Moved) return true;
  // Read before the focus is given back, since afterwards nothing would show that this pair held
  // the touch.
  bool mine = touch::focus(t.id) == g;
  if (mine) touch::setFocus(nullptr, t.id);
  bool still = !p->wandered;
  if (t.phase == TouchPhase::Ended && mine && still && !p->disabled &&
      runtime().scenes().currentName() == kTableScene && gotoTable)
    gotoTable(tableNo);
  return true;
}

void HeaderTables::setTables(const std::vector<miniTableRecord>& recs) {
  records = recs;
  gameTables.clear();
  for (const auto& r : recs) gameTables[r.id] = r.tableNo;
  // Resets the pairs of the previous tourney and makes them transparent; those without a new
  // record then stay out of sight.
  for (auto& [no, p] : tables) {
    p.disabled = p.gameOver = false;
    if (auto* g = p.group.get()) g->alpha = 0;
  }
  for (int n = 1; n <= static_cast<int>(recs.size()); ++n)
    if (!pair(n)) makePair(n);
  for (const auto& r : recs) {
    Pair* p = pair(r.tableNo);
    if (!p) p = &makePair(r.tableNo);
    if (auto* g = p->group.get()) g->alpha = 1;
    for (Cards* c : {p->card1.get(), p->card2.get()})
      if (auto* f = c->cardFace.get()) f->alpha = 1;
    if (r.gameOverKnown)
      setWonLost(r.tableNo, r.handNo, r.won);
    else
      setCards(r.tableNo, r.cards);
  }
  double n = static_cast<double>(recs.size());
  // Three records give 24 * 3 + 4 * 2 = 80, so the strip starts 40 left of the centre, rounded
  // down to a whole unit.
  actualWidth = n > 0 ? kCardW * n + 4 * (n - 1) : 0;
  if (auto* g = group.get()) g->x = std::floor(css.centerX - actualWidth / 2);
}

void HeaderTables::setCards(int tableNo, const std::vector<int>& cards) {
  Pair* p = pair(tableNo);
  if (!p) return;
  p->card1->setCard(cards.size() > 0 ? cards[0] : Cards::kFaceDown);
  p->card2->setCard(cards.size() > 1 ? cards[1] : Cards::kFaceDown);
  p->card1->show();
  p->card2->show();
}

void HeaderTables::setWonLost(int tableNo, int, std::optional<bool> won) {
  Pair* p = pair(tableNo);
  if (!p) return;
  // An unknown result still marks the table as decided and hides the cards, but leaves the tiles
  // in the colour they had; red is used only for a known loss.
  const platform::Color c = won.value_or(false) ? css.colors.blue : platform::Color{1, 0, 0, 1};
  for (Cards* card : {p->card1.get(), p->card2.get()}) {
    if (auto* tile = card->container.get()) {
      tile->alpha = 1;
      if (won) tile->setFillColor(c);
    }
    card->hide();
  }
  p->gameOver = true;
}

void HeaderTables::resetCardContainerColors(int tableNo) {
  Pair* p = pair(tableNo);
  if (!p) return;
  for (Cards* card : {p->card1.get(), p->card2.get()}) {
    card->setContainerColor(kTileGrey, kTileGrey, kTileGrey);
    if (auto* tile = card->container.get()) tile->alpha = 1;
  }
}

void HeaderTables::fadeFaces(Pair& p, double alpha, std::vector<platform::TransitionHandle>& into) {
  for (Cards* card : {p.card1.get(), p.card2.get()}) {
    platform::TransitionParams t;
    t.alpha = alpha;
    t.time = kFadeMs;
    if (auto* f = card->cardFace.get()) into.push_back(platform::transition::to(f, t));
  }
}

void HeaderTables::setTurn(const std::string& gid, bool myTurn, bool animate) {
  auto it = gameTables.find(gid);
  if (it == gameTables.end()) return;  // not a table on the screen
  Pair* p = pair(it->second);
  if (!p) return;
  auto stop = [](std::vector<platform::TransitionHandle>& v) {
    for (auto& h : v) platform::transition::cancel(h);
    v.clear();
  };
  if (myTurn) {
    p->myTurn = true;
    // The opposite fade is cancelled first, or both would drive the same faces when turns change
    // within 300 ms.
    stop(p->dimming);
    fadeFaces(*p, 1, p->brightening);
    if (animate) Bouncer::bounce(p->group.get());
  } else {
    p->myTurn = false;
    // The faces of a decided table are not dimmed, though the turn itself is still recorded above.
    if (p->gameOver) return;
    stop(p->brightening);
    fadeFaces(*p, kDimAlpha, p->dimming);
  }
}

void HeaderTables::moveSelector(Selector& s, int slide, double msPerUnit, double shownAlpha) {
  using namespace platform;
  Image* i = s.image.get();
  // A selector starts at 0, so a first call with 0 does nothing, and repeating the present table
  // does not restart the move.
  if (!i || slide == s.currentTable) return;
  s.currentTable = slide;
  double x = selectorX(slide);
  TransitionParams p;
  p.x = x;
  p.alpha = slide == 0 ? 0 : shownAlpha;
  // Time grows with distance, measured from where the image is now, even in mid-move. Going from
  // table 1 (x 12) to table 2 (x 40) takes 28 * 8 = 224 ms for the first selector and 448 ms for
  // the second.
  p.time = std::abs(i->x - x) * msPerUnit;
  p.easing = easing::outExpo;
  transition::cancel(s.move);
  s.move = transition::to(i, p);
}

void HeaderTables::setSelector(int slide) { moveSelector(selector, slide, 8, 0.9); }
void HeaderTables::setSelector2(int tableNo) { moveSelector(selector2, tableNo, 16, 0.5); }

void HeaderTables::disableTable(int tableNo) {
  Pair* p = pair(tableNo);
  if (!p) return;
  p->disabled = true;
  p->card1->hide();
  p->card2->hide();
}

}  // namespace vantor
