#pragma once
// The view of one heads-up table on the table screen (module
// "modules.table.Kvk"): cards, stacks, pot, captions, the game-text roll, the
// dealer button, the replay and fast-forward buttons, the footer and the
// game-over bar. The table engine binds a `Game` to it and drives it
// through the `vantor::Kvk` contract; almost everything the player sees
// moves through the view's step sequence, so that stored actions replay at
// any speed and can be cut short.
//
// Made with `new` (the constructor), built once with `init` into a slot
// group, kept for the run and rebound to whatever game the slot holds next
// (`resetTable` between bindings and before a replay).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/Sequence.h"
#include "modules/game/Kvk.h"
#include "modules/table/ActionText.h"
#include "modules/table/Buttons.h"
#include "modules/table/Cards.h"
#include "modules/table/Chips.h"
#include "modules/table/GameOver.h"
#include "modules/table/NotificationRoll.h"
#include "modules/table/Stacks.h"
#include "platform/display.h"

namespace vantor::table {

class Kvk final : public vantor::Kvk {
 public:
  // One card widget with what the view keeps on it: `key` is what the next
  // write shows, `finalKey` the card the slot really holds (for showdowns).
  struct Card final : Writable {
    Kvk* view = nullptr;
    std::unique_ptr<Cards> widget;
    int key = Cards::kFaceDown;
    int finalKey = 0;
    bool fromAbove = false;  // the opponent's cards enter and leave upwards
    // A card key: the face is set and slides in, in the deal speed times
    // the sequence's speed now.
    void write(const platform::Value& value) override;
    platform::Group* group() const { return widget ? widget->getCard() : nullptr; }
  };
  struct Caption {
    std::unique_ptr<ActionText> txt;
    std::unique_ptr<ActionTextWriter> writer;
  };
  struct DealerButton final : Writable {
    Kvk* view = nullptr;
    platform::Handle<platform::Image> image;
    // "bottom" or "top": shrink when shown, jump beside that side's cards, grow.
    void write(const platform::Value& value) override;
  };

  explicit Kvk(int tableNo);
  ~Kvk() override;
  Kvk(const Kvk&) = delete;
  Kvk& operator=(const Kvk&) = delete;

  void init(platform::Group* group);
  bool resetTable();
  void hideReplayButton();
  void onReplayTap();
  void onFastForwardTap();

  // ---- The engine's contract
  int tableNo() const override { return tableNo_; }
  bool isRunning() const override { return seq.isRunning(); }
  double speedModifier() const override { return seq.speedModifier(); }
  bool fastForwarding() const override { return seq.fastForwarding(); }
  void setIsNew(bool v) override { isNew = v; }
  bool isEnabled(ViewButton b) const override;
  bool enable(ViewButton b) override;
  bool disable(ViewButton b) override;
  void disableAll() override;
  bool enableChipButtons() override;
  int addListener(ViewWidget w, const std::string& eventName, Listener fn) override;
  void removeListener(int handle) override;
  void writeMyStack(long long value, bool wobble) override;
  void writePot(long long value) override;
  double vignetteAlpha() const override;
  void setVignetteAlpha(double alpha) override;
  void fadeVignette(double alpha, int ms) override;
  void setGame(const std::string& tid, const std::string& gid, const std::string& gameName, long long bet) override;
  void resetPot(long long maximum) override;
  void displayStacks(long long maximum, long long mine, long long opponents) override;
  void setP2Name(const std::string& name) override;
  void showPot(bool immediate) override;
  void hidePot() override;
  void pause(int ms, bool skip, const std::string& label) override;
  void handStart() override;
  void moveDealerButton(const std::string& side) override;
  void deal(const std::string& dealerSide, const CardKeys& mine, const CardKeys& opponents, const CardKeys& board,
            bool skip) override;
  void dealCommunityCards(const std::string& dealerSide, const std::string& street, bool skip) override;
  void gatherCards(const std::string& side) override;
  void fold(const std::string& side) override;
  void showCards(const std::string& side, const CardKeys& cards) override;
  void win(const std::string& winSide, const std::string& loseSide, const CardKeys& winFinal, bool showdown,
           int isNew, int round, const CardKeys& myFinal) override;
  void check(const std::string&) override {}
  void returned(const std::string&) override {}
  void updateBlinds(long long, long long) override {}
  void tourneyEnd(const std::string&, const std::string&) override {}
  void broadcast(const std::string& text, bool pauseAfter, bool immediate) override;
  void broadcastAction(bool skip, const std::string& caption, const std::string& side, const std::string& amount,
                       bool immediate, const std::optional<std::string>& preText) override;
  void broadcastActionHide() override;
  void updatePlayerChipCount(const std::string& side, long long chips, bool skip) override;
  void updatePotAmount(long long pot, long long maximum, bool skip, bool immediate) override;
  void setSpeedModifier(double factor) override;
  void addSpeedModifier(double factor, bool endFastForward) override;
  void showReplayButton() override;
  void showFastForwardButton() override;
  void hideFastForwardButton(bool immediate) override;
  void setMyTurn(bool mine, const std::string& gid) override;
  void showGameOver(bool won, bool timedOut) override;
  void gameEnd(bool won, int hand, bool isNew) override;
  void disableEndGameAssets() override;
  int startSequence(std::function<void()> onComplete) override;
  void whenPlayed(std::function<void()> fn) override;

  // The cards in the view's order: bottom 1, bottom 2, top 1, top 2, board 1..5.
  Card& p1(int i) { return all[i]; }
  Card& p2(int i) { return all[2 + i]; }
  Card& community(int i) { return all[4 + i]; }

  Sequence seq{"Main game sequence"};
  platform::Handle<platform::Group> tableGroup;
  platform::Handle<platform::Rect> bg;
  platform::Handle<platform::Group> kvk;
  platform::Handle<platform::Group> cards, player1Cards, player2Cards;
  std::array<Card, 9> all;
  Caption top, bottom;  // `actionText.top`, `actionText.bottom`
  std::unique_ptr<NotificationRoll> gameText;
  platform::Handle<platform::Group> p1StackGroup, p2StackGroup;
  std::unique_ptr<Stacks> p1Stack, p2Stack;
  platform::Handle<platform::Group> potGroup;
  std::unique_ptr<Chips> pot;
  platform::Handle<platform::Rect> potHider;
  double potHiddenY = 0;  // the hider's `potY`: where the lowered pot waits
  platform::Handle<platform::Rect> p1Mask, p2Mask, communityMask;
  platform::Handle<platform::Text> gameId, gameName;
  platform::Handle<platform::Image> replayButton, fastForwardButton;
  platform::Handle<platform::Rect> replayTouch, fastForwardTouch;
  std::unique_ptr<Buttons> buttons;
  ChipButtons* chipButtons = nullptr;
  DealerButton dealerButton;
  std::unique_ptr<GameOver> gameOverBar;
  platform::Handle<platform::Image> vignette;
  bool myTurn = false;
  bool isNew = false;
  long long bet = 0;
  double playerCardW = 55, playerCardH = 0;
  double replayX = 0, replayY = 0;

  // The header strip's hooks, set by the table scene: the turn mark of a
  // game's mini table, and the colours of a table's mini cards.
  std::function<void(const std::string& gid, bool mine, bool animate)> setTurn;
  std::function<void(int tableNo)> resetCardContainerColors;
  // A double tap on the table away from the stack, the pot and BET: the
  // player checks (the bound table takes it only when CHECK is enabled).
  bool doubleTapChecks = true;

 private:
  Buttons::Button* button(ViewButton b);
  const Buttons::Button* button(ViewButton b) const;
  platform::DisplayObject* widget(ViewWidget w) const;
  void fadeTo(platform::DisplayObject* obj, double alpha, int ms);
  bool onTableTap(const platform::Event& e);
  std::string fastForwardFadeTag() const;
  void queueFastForwardFade(double alpha);
  // Queues the card's slide off the table (up or down) as a step of `label`.
  void queueSlideOut(Card& c, bool up, const char* label);

  int tableNo_;
  struct Hooked {
    platform::Handle<platform::DisplayObject> obj;
    platform::ListenerHandle handle;
  };
  std::map<int, Hooked> listeners_;
  int nextListener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor::table
