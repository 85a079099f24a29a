#pragma once
// Slide 0 of the table screen: who plays whom, the tourney's running number,
// the score in tables, the bet per table and the blind structure, a footer
// that invites the player to swipe to the tables, share icons, the mascot
// and, once the tourney is decided, the winner banner.
//
// One group made on first use and kept for the run; the table scene calls
// `init` at every opening and the setters as the tourney changes. What the
// slide needs of the scene around it (the pager, the share overlay, whether
// an overlay is open) it reaches through the hooks below, which the scene
// binds; unbound, they do nothing and the automatic share never happens.
//
// A live result (a `showWin` with auto share or a follow-up) is counted in
// the setting `tourneyCount` once per tourney (players and running number),
// however many of its table ends arrive, and once the banner is in the
// slide dispatches the app-wide event "tourneyResultShown" {`winner`,
// `isWinner`, `wins`, `tableCount`}, on which the scene offers the rematch
// to winner and loser alike.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/transition.h"
#include "platform/value.h"

namespace vantor {

// Adds 1 to the stored setting `tourneyCount` (absent or not a number: 0).
void storeTourneyCountStep();

class TourneyInfo {
 public:
  static constexpr double kHeaderH = 52, kTopBandH = 216, kNumberBandH = 40, kFooterH = 52, kIcon = 26;

  TourneyInfo();
  ~TourneyInfo();

  // winner: the tourney's winner or none; winsByName: tables won by name.
  void init(long long tourneyNumber, long long bet, const std::string& structureShort,
            const std::vector<std::string>& players, const std::optional<std::string>& winner,
            const std::map<std::string, int>& winsByName, int tableCount, bool anyNew);
  void setPlayers(const std::vector<std::string>& players);
  void setScore(const std::optional<std::string>& winner, const std::map<std::string, int>& wins, int tableCount);
  void setTourneyNumber(long long n);
  void showWin(const std::string& winner, int winnerWins, int tableCount, bool autoShare,
               std::function<void()> followUp = {});
  void showVantor();
  // The capture and share of a release on the share icons.
  void captureAndShare();

  // ---- What the scene binds
  // The pager's `currentSlideNumber` (page, x) and `gotoSlide` (index, mode).
  std::function<std::pair<int, double>()> currentSlideNumber;
  std::function<void(int index, const std::string& mode)> gotoSlide;
  // True while a popup or the chat overlay is open over the scene.
  std::function<bool()> overlayOpen;
  // Opens "scenes.scene_shareImage" with `shareImage`, `isWinner`, `players`.
  std::function<void(platform::Image* shareImage, const platform::Value& params)> openShare;

  // Adds 1 to the setting `tourneyCount`; tests watch it here.
  std::function<void()> countTourney = storeTourneyCountStep;

  // ---- State
  std::vector<std::string> players;  // after the "_random" replacement
  std::optional<bool> isWinner;      // none until `showWin`
  int tableCount = 0;
  long long buyinTotal = 0;
  std::string structure;
  int score1 = 0, score2 = 0;
  long long tourneyNumber = 0;

  // ---- Display objects
  platform::Handle<platform::Group> group;
  platform::Handle<platform::Container> topBand;
  platform::Handle<platform::Image> topBg, vignette, mascot, footerIcon;
  platform::Handle<platform::Rect> numberBand, bannerBg;
  platform::Handle<platform::Text> numberText, name1, name2, vs, footerText;
  platform::Handle<platform::RoundedRect> picture1, picture2;
  platform::Handle<platform::Group> info, banner, shareIcons, footer;
  platform::Handle<platform::Text> scoreLabel, scoreValue, betLabel, betValue, blindsLabel, blindsValue;
  platform::Handle<platform::Text> bannerName, bannerTitle, bannerCount;

 private:
  void animateBg();
  void layoutInfo();
  void footerIn();
  void bannerIn(bool autoShare, std::function<void()> followUp, bool live);
  void countResult();
  double infoY_ = 300;
  bool footerShown_ = false;
  std::set<std::string> counted_;  // tourneys whose live result was counted this run
  std::vector<platform::ListenerHandle> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The slide of the current app context, made on first use.
TourneyInfo& tourneyInfo();

}  // namespace vantor
