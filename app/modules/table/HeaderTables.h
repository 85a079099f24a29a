#pragma once
// The mini-table strip in the middle of the table header: one pair of small
// cards per table of the tourney, showing the player's hole cards there,
// whose turn it is (faces bright while the player is to act, 0.2 while the
// opponent is) and which tables are won (blue tiles) or lost (red), with a
// triangle above the pair of the table in view and, for debugging, a second
// one below the pair the opponent looks at.
//
// Pairs are made on demand and never removed; `setTables` refills them for a
// newly opened tourney and centres the strip on the pairs in use. A release
// on a pair calls `gotoTable` (tableNo) only while the table scene is current,
// the pair is not disabled, and the touch began on that pair and hardly moved.
// Listens app-wide for "event_knownCards" and "event_gameOver".
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/table/Cards.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/transition.h"

namespace vantor {

struct miniTableRecord {
  std::string id;          // game id
  int tableNo = 0;
  std::vector<int> cards;  // the two keys last seen, or none
  bool gameOverKnown = false;
  int handNo = 0;
  std::optional<bool> won;
};

class HeaderTables {
 public:
  static constexpr double kCardW = 24, kCardH = 16, kPitch = 28, kCardGap = 3, kCardY = 9;

  struct Pair {
    platform::Handle<platform::Group> group;
    platform::Handle<platform::Rect> touchArea;
    std::unique_ptr<Cards> card1, card2;
    int tableNo = 0;
    bool myTurn = false, disabled = false, gameOver = false;
    bool wandered = false;  // the present touch went too far to be a tap
    std::vector<platform::TransitionHandle> dimming, brightening;
  };
  struct Selector {
    platform::Handle<platform::Image> image;
    int currentTable = 0;
    platform::TransitionHandle move;
  };

  HeaderTables();
  ~HeaderTables();

  void setTables(const std::vector<miniTableRecord>& records);
  void setCards(int tableNo, const std::vector<int>& cards);
  void setWonLost(int tableNo, int hand, std::optional<bool> won);
  void resetCardContainerColors(int tableNo);
  void setTurn(const std::string& gid, bool myTurn, bool animate);
  void setSelector(int slide);
  void setSelector2(int tableNo);
  void disableTable(int tableNo);

  platform::Group* getGroup() const { return group.get(); }
  Pair* pair(int tableNo);

  platform::Handle<platform::Group> group;
  std::map<int, Pair> tables;
  std::vector<miniTableRecord> records;
  std::map<std::string, int> gameTables;  // game id -> table number
  double actualWidth = 0;
  Selector selector, selector2;
  // The table scene's `gotoTable`; none until the scene binds it.
  std::function<void(int)> gotoTable;

 private:
  Pair& makePair(int tableNo);
  bool onPairTouch(int tableNo, const platform::TouchEvent& t);
  void moveSelector(Selector& s, int slide, double msPerUnit, double shownAlpha);
  void fadeFaces(Pair& p, double alpha, std::vector<platform::TransitionHandle>& into);
  std::vector<platform::ListenerHandle> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor
