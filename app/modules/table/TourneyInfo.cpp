/*
 * Builds the tourney summary once, with its players, score, bets, share icons, mascot, win banner
 * and footer, and refills it for each tourney. `init` stores the data, stops running animations
 * and then brings in either the footer or, for a result already known, the banner through
 * `showWin`. A live result also goes through `showWin`, which counts it and, once the banner is
 * up, may share a picture, sends an event and runs the caller's follow-up. Places depend on
 * measured texts, so a text is set before anything is laid out from its size.
 */
#include "modules/table/TourneyInfo.h"

#include <algorithm>

#include "modules/AppContext.h"
#include "modules/FontOffset.h"
#include "modules/I18N.h"
#include "config.h"
#include "modules/css.h"
#include "modules/user/User.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "modules/table/PlayerNames.h"
#include "modules/table/TableImages.h"
#include "platform/debug.h"
#include "platform/easing.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vantor {

using namespace platform;

namespace {

Text* text(Group* g, const char* name, const std::string& font, double size, Color c) {
  Text* t = display::newText(g, "", 0, 0, font, size);
  t->name = name;
  t->setFillColor(c);
  return t;
}

// Tables won by a player: names match by the one name rule, so a name
// written in another case on another device is the same player.
int winsOf(const std::map<std::string, int>& wins, const std::string& name) {
  // Matches are added up, not stopped at the first: "Ann" with 2 and "ann" with 1 make 3.
  int n = 0;
  for (const auto& [who, count] : wins)
    if (equalNamesAscii(who, name)) n += count;
  return n;
}

TransitionParams move(double time, double delay, Easing e) {
  TransitionParams p;
  p.time = time;
  p.delay = delay;
  p.easing = std::move(e);
  return p;
}

}  // namespace

TourneyInfo::TourneyInfo() {
  const double W = css.W, H = css.H;
  const Color red = css.colors.red, white{1, 1, 1, 1}, black{0, 0, 0, 1};
  Group* g = display::newGroup(nullptr);
  g->name = "tourneyInfo";
  group = g;

  // Top band: the swinging picture clipped to the band, a white veil over it.
  Container* band = display::newContainer(g, W, kTopBandH);
  band->name = "topBand";
  band->anchorX = band->anchorY = 0;
  band->anchorChildren = false;
  band->x = 0;
  band->y = 0;  // under the table header
  topBand = band;
  // The 100 extra units leave spare picture at the band's sides while it is tilted.
  Image* bg = newTableImage(band, "img/tourneyInfo70s.png", W + 100, W + 100);
  bg->name = "topBg";
  bg->anchorX = bg->anchorY = 0.5;
  bg->x = W / 2;
  bg->y = kTopBandH / 2;
  bg->alpha = 0.4;
  // The first swing starts from this angle, and its sign sends that swing towards -10.
  bg->rotation = 10;
  topBg = bg;
  {
    animateBg();
  }
  Rect* veil = display::newRect(g, 0, 0, W, kTopBandH);
  veil->name = "veil";
  veil->setFillColor(1, 1, 1, 0.3f);

  Image* vig = newTableImage(g, "img/vignette.png", W, H - kHeaderH);
  vig->name = "vignette";
  vig->y = kHeaderH;
  vig->alpha = 0;
  vignette = vig;

  Rect* nb = display::newRect(g, 0, kTopBandH, W, kNumberBandH);
  nb->name = "numberBand";
  nb->setFillColor(red);
  numberBand = nb;
  numberText = text(g, "numberText", css.font, 26, white);

  name1 = text(g, "name1", css.font, 32, css.mainTextColor);
  vs = text(g, "vs", css.font, 97, red);
  vs->setText("VS");
  name2 = text(g, "name2", css.font, 32, css.mainTextColor);
  // VS goes first: its measured top and height give the side of both square pictures and the place
  // of the second name.
  setPosition(*vs.get(), W / 2, 109, 0.5, 0);
  setPosition(*name1.get(), W / 2, 100, 0.5, 1);
  const double vsTop = actualY(*vs.get()), side = actualHeight(*vs.get());
  setPosition(*name2.get(), W / 2, vsTop + side + 9, 0.5, 0);
  for (int i = 0; i < 2; ++i) {
    // The right frame mirrors the left. With W 320, a body starting at 10 and a side of 100, the
    // frames stand at 16 and 204, each 16 from its edge of the screen.
    const double x = i == 0 ? css.body.minX + 6 : W - css.body.minX - 6 - side;
    RoundedRect* r = display::newRoundedRect(g, x, vsTop, side, side, 3);
    r->name = i == 0 ? "picture1" : "picture2";
    r->strokeWidth = 2;
    r->setStrokeColor(red.r, red.g, red.b);
    r->setStrokeImage("img/brush4.png");
    (i == 0 ? picture1 : picture2) = r;
  }

  Group* ib = display::newGroup(g);
  ib->name = "info";
  info = ib;
  scoreLabel = text(ib, "scoreLabel", css.font, 21, black);
  scoreValue = text(ib, "scoreValue", css.fontLight, 21, white);
  betLabel = text(ib, "betLabel", css.font, 21, black);
  betLabel->setText("TABLE BET");
  betValue = text(ib, "betValue", css.fontLight, 21, white);
  blindsLabel = text(ib, "blindsLabel", css.font, 21, black);
  blindsLabel->setText("BLINDS");
  blindsValue = text(ib, "blindsValue", css.fontLight, 21, white);

  // Share icons: one handler for the row.
  Group* si = display::newGroup(g);
  si->name = "shareIcons";
  shareIcons = si;
  {
    const bool fb = !_debug.isSet("hideFBForAppSubmission");
    const bool android = systemInfo().isAndroid() || systemInfo().isSimulator();
    // Moves on by one icon and a gap of 2 per icon made, so an icon left out leaves no hole in the
    // row.
    double x = 0;
    auto icon = [&](const std::string& path, const char* n) {
      Image* im = newTableImage(si, path, kIcon, kIcon);
      im->name = n;
      im->x = x;
      x += kIcon + 2;
    };
    if (fb) icon(css.kvk.share.imageFB, "facebook");
    icon(css.kvk.share.imageTwitter, "twitter");
    if (android) icon(css.kvk.share.imageAndroid, "androidShare");
    std::weak_ptr<bool> alive = alive_;
    listeners_.push_back(si->addEventListener("touch", [this, alive](Event& e) {
      if (alive.expired()) return false;
      // The handler does not ask which icon was hit: a touch ending on the row shares the same way
      // for each of them.
      if (e.touch && e.touch->phase == TouchPhase::Ended) captureAndShare();
      return true;
    }));
  }

  // Mascot: in front of all but the banner and the footer.
  Image* m = newTableImage(g, "img/vantor.png", 300, 440);
  m->name = "mascot";
  m->x = W;
  m->y = 180;
  mascot = m;

  Group* bn = display::newGroup(g);
  bn->name = "banner";
  bn->isVisible = false;
  banner = bn;
  Rect* bb = display::newRect(bn, 0, 0, W, 10);
  // The height is a start value; `showWin` sets the real one from the texts.
  bb->name = "bannerBg";
  bb->setFillColor(0, 0, 0, 0.3f);
  bannerBg = bb;
  bannerName = text(bn, "bannerName", css.font, 82, white);
  bannerName->alpha = 0.7;
  bannerTitle = text(bn, "bannerTitle", css.font, 48, white);
  bannerTitle->setText(_l.get("game_win_bottom_title", {}, true));
  bannerCount = text(bn, "bannerCount", css.fontLight, 40, black);

  Group* ft = display::newGroup(g);
  ft->name = "footer";
  footer = ft;
  Rect* fr = display::newRect(ft, 0, 0, W, kFooterH);
  fr->name = "footerBg";
  fr->setFillColor(black);
  Image* hb = newTableImage(ft, css.kvk.hideButton, 28, 28);
  hb->name = "footerIcon";
  hb->alpha = 0.7;
  footerIcon = hb;
  footerText = text(ft, "footerText", css.fontLight, 27, white);
  footerText->alpha = 0.7;
  footerText->setText(_l.get("game_swipe_left", {}, true));
  {
    // Icon, gap and text are centred as one row: a text of 200 on a width of 320 makes a row of
    // 236, starting at 42, with the text at 78.
    const double rowW = 28 + 8 + footerText->width(), x0 = (W - rowW) / 2;
    hb->x = x0;
    hb->y = (kFooterH - 28) / 2;
    setPosition(*footerText.get(), x0 + 36, kFooterH / 2, 0, 0.5);
  }
  // Waits just below the screen until `footerIn` raises it.
  ft->y = H;
  std::weak_ptr<bool> alive = alive_;
  listeners_.push_back(ft->addEventListener("touch", [this, alive](Event& e) {
    if (alive.expired()) return false;
    // Place 2 in the pager's count from 1 is the slide after the summary.
    if (e.touch && e.touch->phase == TouchPhase::Ended && gotoSlide) gotoSlide(2, "move");
    return true;
  }));
}

// Swings the top band's picture between +10 and -10 degrees for ever.
void TourneyInfo::animateBg() {
  Image* bg = topBg.get();
  if (!bg) return;
  // The present angle picks the other end: from 10 the picture turns to -10 in 8 seconds, and the
  // completion calls this method again for the way back.
  TransitionParams swing = move(8000, 0, easing::inOutCubic);
  swing.rotation = bg->rotation > 0 ? -10 : 10;
  swing.tag = "tourneyInfoBg";
  std::weak_ptr<bool> alive = alive_;
  swing.onComplete = [this, alive](DisplayObject*) {
    if (!alive.expired()) animateBg();
  };
  transition::to(bg, swing);
}

TourneyInfo::~TourneyInfo() {
  *alive_ = false;
  if (Group* g = group.get()) {
    // The tag reaches the running swing without a stored handle.
    transition::cancel("tourneyInfoBg");
    g->removeSelf();
  }
}

void TourneyInfo::init(long long number, long long bet, const std::string& structureShort,
                       const std::vector<std::string>& ps, const std::optional<std::string>& winner,
                       const std::map<std::string, int>& wins, int count, bool anyNew) {
  // `setScore` reads `buyinTotal`, `structure` and `players`, so they are filled before it runs. A
  // bet of 10 over 7 tables is kept as 70 and shown as "7 x $10".
  tableCount = count;
  buyinTotal = bet * count;
  structure = upperAscii(structureShort);
  setTourneyNumber(number);
  setPlayers(ps);
  setScore(winner, wins, count);

  // An animation still running from the tourney before would go on changing the values set below.
  for (Group* g : {banner.get(), info.get(), shareIcons.get(), footer.get()})
    if (g) transition::cancel(g);
  banner->isVisible = false;
  info->alpha = 0;
  info->y = 0;
  shareIcons->alpha = 0;
  // Stays empty until `showWin` decides it, and the share data then carry no such entry.
  isWinner.reset();
  footerShown_ = false;
  footer->y = css.H;

  if (winner && !anyNew) {
    // Without sharing and follow-up this is a replay of an old result: the banner comes in, but
    // nothing is counted and no event is sent.
    showWin(*winner, winsOf(wins, *winner), count, false);
  } else {
    footerIn();
  }
  // Comes last because it ends by lifting the banner and the footer in front of the mascot.
  showVantor();
}

void TourneyInfo::setPlayers(const std::vector<std::string>& ps) {
  players.clear();
  for (const auto& p : ps) players.push_back(withSubstituteName(p));
  // Keeps exactly two entries, so the indexing below holds: a lone player gets an empty opponent,
  // and a third name is dropped.
  players.resize(2);
  name1->setText(upperAscii(players[0]));
  name2->setText(upperAscii(players[1]));
  const double W = css.W;
  // Anchored at its bottom, the first name grows upwards from 100, away from the VS; the second
  // hangs 9 below it.
  setPosition(*name1.get(), W / 2, 100, 0.5, 1);
  setPosition(*name2.get(), W / 2, actualY(*vs.get()) + actualHeight(*vs.get()) + 9, 0.5, 0);
  // Each frame shows its player's picture; a tap opens the statistics and
  // passes on, so swipes over the pictures still move the pager.
  appContext().userPictures->fill(players[0], *picture1.get(), false, true);
  appContext().userPictures->fill(players[1], *picture2.get(), false, true);
}

void TourneyInfo::setScore(const std::optional<std::string>&, const std::map<std::string, int>& wins, int count) {
  auto won = [&](const std::string& n) { return winsOf(wins, n); };
  score1 = players.empty() ? 0 : won(players[0]);
  score2 = players.size() < 2 ? 0 : won(players[1]);
  tableCount = count;
  scoreLabel->setText(_l.get("game_score_title", {count}, true));
  scoreValue->setText(std::to_string(score1) + " - " + std::to_string(score2));
  // A count of 0 prints "0 x $0" and skips the division.
  betValue->setText(std::to_string(count) + " x $" + std::to_string(count ? buyinTotal / count : 0));
  blindsValue->setText(structure);
  layoutInfo();
}

void TourneyInfo::layoutInfo() {
  const double x = css.body.minX;
  double y = infoY_;
  std::pair<Text*, Text*> rows[] = {{scoreLabel.get(), scoreValue.get()},
                                    {betLabel.get(), betValue.get()},
                                    {blindsLabel.get(), blindsValue.get()}};
  for (auto [label, value] : rows) {
    setPosition(*label, x, y);
    // Each value starts 8 after its own label, so the values form no column, and new label texts
    // need a new layout.
    setPosition(*value, x + label->width() + 8, y);
    y += actualHeight(*label) + 8;
  }
}

void TourneyInfo::setTourneyNumber(long long n) {
  // Kept as a number too, because `countResult` builds its key from it.
  tourneyNumber = n;
  numberText->setText(_l.get("game_tourney_number", {n}, true));
  setPosition(*numberText.get(), css.W / 2, kTopBandH + kNumberBandH / 2, 0.5, 0.5);
}

void TourneyInfo::footerIn() {
  const double H = css.H;
  // Tells `showWin` that there is a footer to slide out again.
  footerShown_ = true;
  Group* si = shareIcons.get();
  si->x = css.body.minX;
  si->alpha = 1;
  si->y = H;
  // The same parameters serve both moves: the icons start after 1800 ms, the footer after 800, so
  // the footer is there first and the icons come to rest 4 above it.
  TransitionParams up = move(500, 1800, easing::outExpo);
  up.y = H - kFooterH - 4 - kIcon;
  transition::to(si, up);
  Group* ft = footer.get();
  ft->alpha = 1;
  ft->y = H;
  up.delay = 800;
  up.y = H - kFooterH;
  transition::to(ft, up);
  info->alpha = 0;
  TransitionParams fade = move(800, 600, {});
  fade.alpha = 1;
  transition::to(info.get(), fade);
}

void TourneyInfo::showVantor() {
  Image* m = mascot.get();
  if (!m) return;
  // Back to the right edge on each call, so the mascot slides in anew.
  m->x = css.W;
  m->y = 180;
  TransitionParams in = move(1200, 200, easing::outExpo);
  in.x = 65;
  transition::cancel(m);
  transition::to(m, in);
  Image* v = vignette.get();
  transition::cancel(v);
  v->alpha = 0;
  TransitionParams fade = move(600, 800, {});
  fade.alpha = 0.3;
  transition::to(v, fade);
  // The footer is lifted after the banner and so ends up in front of it.
  banner->toFront();
  footer->toFront();
}

void TourneyInfo::showWin(const std::string& winner, int winnerWins, int count, bool autoShare,
                          std::function<void()> followUp) {
  const double W = css.W, H = css.H;
  isWinner = equalNamesAscii(winner, _user.name);
  // A result is live when the caller wants sharing or passes a follow-up; just then it is counted
  // here and reported at the end.
  const bool live = autoShare || followUp != nullptr;
  if (live) countResult();

  if (footerShown_) {
    footerShown_ = false;
    transition::cancel(footer.get());
    TransitionParams down = move(800, 0, easing::outExpo);
    down.y = H;
    transition::to(footer.get(), down);
  }
  const ScreenMetrics& sm = runtime().metrics();
  transition::cancel(info.get());
  TransitionParams ip = move(200, 500, {});
  // Tall screens have room for both: 1920 by 1080 gives 1.78, so the info stays and rises by 30.
  // At 960 by 640, which is 1.5, it fades out instead.
  if (static_cast<double>(sm.pixelHeight) / sm.pixelWidth > 1.7) {
    info->alpha = 1;
    ip.y = -30;
  } else {
    ip.alpha = 0;
  }
  transition::to(info.get(), ip);

  // Banner texts from the bottom up.
  Text* c = bannerCount.get();
  Text* t = bannerTitle.get();
  Text* n = bannerName.get();
  c->setText(_l.get("game_win_count", {winnerWins, count}, true));
  setPosition(*c, W / 2, H - 12, 0.5, 1);
  const double lineW = c->width();
  // The scale goes back to 1 before measuring, then the title is fitted to the count line: 240
  // against 300 gives 1.25. A title without width keeps 1.
  t->xScale = 1;
  t->xScale = t->width() > 0 ? lineW / t->width() : 1;
  setPosition(*t, W / 2, actualY(*c) - actualHeight(*c) - 12, 0.5, 1);
  n->setText(upperAscii(winner));
  n->xScale = 1;
  // The name is narrowed but never widened: with a count line of 300 the limit is 240, so a name
  // of 320 gets 0.75.
  if (n->width() > 0.8 * lineW) n->xScale = 0.8 * lineW / n->width();
  setPosition(*n, W / 2, actualY(*t) - actualHeight(*t) - 12, 0.5, 1);
  const double top = actualY(*n) - actualHeight(*n) - 18;
  bannerBg->y = top;
  bannerBg->setHeight(H - top);

  shareIcons->alpha = 0;
  transition::cancel(shareIcons.get());
  Group* b = banner.get();
  transition::cancel(b);
  b->isVisible = true;
  // Shifted down by its own height, the banner starts just out of sight: with H 480 and a top of
  // 300 the shift is 180. The move to 0 brings it up.
  b->y = H - top;
  TransitionParams up = move(800, 800, easing::outExpo);
  up.y = 0;
  std::weak_ptr<bool> alive = alive_;
  up.onComplete = [this, alive, autoShare, followUp, live, top, winnerWins, count](DisplayObject*) {
    if (alive.expired()) return;
    Group* si = shareIcons.get();
    si->x = css.body.minX;
    si->y = top - 2 - kIcon;
    TransitionParams fade;
    fade.time = 200;
    fade.alpha = 1;
    transition::to(si, fade);
    // Shares unasked just when the summary is what the player sees: no overlay open, the game
    // scene current and the pager at rest on page 0 with x exactly 0, not in mid-swipe.
    if (autoShare && !(overlayOpen && overlayOpen()) && platform::composer::manager().currentName() == "scenes.scene_gameView" &&
        currentSlideNumber && currentSlideNumber() == std::pair<int, double>{0, 0.0})
      captureAndShare();
    if (live) {
      Value e{{"name", "tourneyResultShown"},
              {"winner", bannerName->text()},
              {"isWinner", isWinner.value_or(false)},
              {"wins", winnerWins},
              {"tableCount", count}};
      dispatchEvent(e);
    }
    // Runs last, after the event has gone out, and for a replay is empty.
    if (followUp) followUp();
  };
  transition::to(b, up);
}

void TourneyInfo::countResult() {
  std::vector<std::string> ps = players;
  // Sorted so that the same two players give the same key whichever is listed first.
  std::sort(ps.begin(), ps.end());
  std::string key = std::to_string(tourneyNumber);
  for (const auto& p : ps) key += "\n" + lowerAscii(p);
  // The insertion fails for a key already there, so showing the same result again does not count
  // it twice.
  if (!counted_.insert(key).second) return;
  if (countTourney) countTourney();
}

// Raises the stored count by one: "41" becomes 42, and a missing setting starts at 1. A value too
// large to read also lands in the catch and counts as none.
void storeTourneyCountStep() {
  long long n = 0;
  if (auto v = Db.getSetting("tourneyCount")) {
    try {
      n = std::stoll(*v);
    } catch (...) {
      n = 0;  // not a number counts as none
    }
  }
  Db.setSetting("tourneyCount", n + 1);
}

void TourneyInfo::captureAndShare() {
  Group* si = shareIcons.get();
  Image* v = vignette.get();
  // The icons and the vignette are hidden before the capture so that they stay out of the picture,
  // and shown again at the end.
  si->isVisible = false;
  v->isVisible = false;
  // Starts below the table header, which is thus left out.
  Bounds area{0, kHeaderH, css.W, css.H};
  render::captureRect(area, "cap.png", Folder::Documents);
  Image* shot = render::captureImage(area, nullptr);
  // Hidden at once, so the copy does not lie over the live screen.
  if (shot) shot->isVisible = false;
  Value ps = Value::array();
  for (const auto& p : players) ps.push_back(Value{{"name", p}});
  Value params{{"players", ps}};
  if (isWinner) params["isWinner"] = *isWinner;
  Value began{{"name", "overlayBegan"}, {"sceneName", "scenes.scene_shareImage"}};
  dispatchEvent(began);
  // The handler takes over the shot, which may be null; with no handler bound it is removed here,
  // or it would stay behind.
  if (openShare) openShare(shot, params);
  else if (shot) shot->removeSelf();
  si->isVisible = true;
  v->isVisible = true;
  // Goes straight to the strength at which the fade in `showVantor` ends.
  v->alpha = 0.3;
}

// Made on the first call and owned by the application context; the reference holds as long as the
// context keeps that object.
TourneyInfo& tourneyInfo() {
  auto& slot = appContext().tourneyInfo;
  if (!slot) slot = std::make_shared<TourneyInfo>();
  return *slot;
}

}  // namespace vantor
