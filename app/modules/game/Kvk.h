#pragma once
// What the table engine asks of the per-table view. The real view lives with
// the table screen; `Game` only knows this contract. Almost every step
// operation appends to the view's own step sequence and shows later, in
// order, when `startSequence` runs it; "at once" forms act directly.
//
// A side is "bottom" (the user) or "top" (the opponent). Card lists are card
// keys 1..52 (53 shows a face-down card).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace vantor {

using CardKeys = std::vector<int>;

// The four buttons of the action bar.
enum class ViewButton { check, call, bet, fold };
// Widgets that send events to the bound table: the four buttons and the chip
// row's group.
enum class ViewWidget { check, call, bet, fold, chipRow };

class Kvk {
 public:
  virtual ~Kvk() = default;

  // A listener gets the event record ({"name": ..., fields}) and returns true
  // when it handled it.
  using Listener = std::function<bool(const platform::Value& event)>;

  // ---- Fields the engine reads
  virtual int tableNo() const = 0;
  // The table sequence's state ("Main game sequence").
  virtual bool isRunning() const = 0;
  virtual double speedModifier() const = 0;
  virtual bool fastForwarding() const = 0;
  // Whether the action being queued is new to the player (written by the engine).
  virtual void setIsNew(bool isNew) = 0;

  // ---- Action bar (`buttons`) and chip row (`chipButtons`)
  virtual bool isEnabled(ViewButton b) const = 0;
  // Marks the button enabled and brings the bar up; false when already enabled.
  virtual bool enable(ViewButton b) = 0;
  // False when already disabled.
  virtual bool disable(ViewButton b) = 0;
  // Hides the bar and disables all four buttons.
  virtual void disableAll() = 0;
  // Brings the chip row up; false when already shown.
  virtual bool enableChipButtons() = 0;
  // Event listeners on the widgets, removed by handle.
  virtual int addListener(ViewWidget w, const std::string& eventName, Listener fn) = 0;
  virtual void removeListener(int handle) = 0;

  // ---- Labels and vignette of the display group `kvk`, at once
  // `write` of `p1Stack`: the user's stack label, with an optional bounce.
  virtual void writeMyStack(long long value, bool wobble) = 0;
  // `write` of `pot`.
  virtual void writePot(long long value) = 0;
  virtual double vignetteAlpha() const = 0;
  virtual void setVignetteAlpha(double alpha) = 0;
  virtual void fadeVignette(double alpha, int ms) = 0;

  // ---- Binding and layout, at once
  virtual void setGame(const std::string& tid, const std::string& gid, const std::string& gameName,
                       long long bet) = 0;
  virtual void resetPot(long long maximum) = 0;
  virtual void displayStacks(long long maximum, long long mine, long long opponents) = 0;
  virtual void setP2Name(const std::string& name) = 0;

  // ---- Queued table steps
  virtual void showPot(bool immediate) = 0;
  virtual void hidePot() = 0;
  virtual void pause(int ms, bool skip, const std::string& label) = 0;
  virtual void handStart() = 0;
  virtual void moveDealerButton(const std::string& side) = 0;
  virtual void deal(const std::string& dealerSide, const CardKeys& mine, const CardKeys& opponents,
                    const CardKeys& board, bool skip) = 0;
  // street: "flop", "turn" or "river".
  virtual void dealCommunityCards(const std::string& dealerSide, const std::string& street, bool skip) = 0;
  virtual void gatherCards(const std::string& side) = 0;
  virtual void fold(const std::string& side) = 0;
  virtual void showCards(const std::string& side, const CardKeys& cards) = 0;
  virtual void win(const std::string& winSide, const std::string& loseSide, const CardKeys& winFinal,
                   bool showdown, int isNew, int round, const CardKeys& myFinal) = 0;
  // Called for their place in the flow; the view may show nothing.
  virtual void check(const std::string& side) = 0;
  virtual void returned(const std::string& side) = 0;
  virtual void updateBlinds(long long sb, long long bb) = 0;
  virtual void tourneyEnd(const std::string& winner, const std::string& opponent) = 0;

  // ---- Texts and captions
  // A game-text line: queued (then a 1300 ms pause when pauseAfter), or at once.
  virtual void broadcast(const std::string& text, bool pauseAfter, bool immediate) = 0;
  // Nothing when skip. Immediate: the user's caption at once, with the text
  // before the amount; else queued on `side`.
  virtual void broadcastAction(bool skip, const std::string& caption, const std::string& side,
                               const std::string& amount, bool immediate,
                               const std::optional<std::string>& preText) = 0;
  virtual void broadcastActionHide() = 0;
  virtual void updatePlayerChipCount(const std::string& side, long long chips, bool skip) = 0;
  virtual void updatePotAmount(long long pot, long long maximum, bool skip, bool immediate) = 0;

  // ---- Speeds, replay and fast-forward buttons
  virtual void setSpeedModifier(double factor) = 0;
  virtual void addSpeedModifier(double factor, bool endFastForward) = 0;
  virtual void showReplayButton() = 0;
  virtual void showFastForwardButton() = 0;
  virtual void hideFastForwardButton(bool immediate) = 0;

  // ---- Turn and table end
  virtual void setMyTurn(bool mine, const std::string& gid) = 0;
  virtual void showGameOver(bool won, bool timedOut) = 0;
  virtual void gameEnd(bool won, int hand, bool isNew) = 0;
  virtual void disableEndGameAssets() = 0;

  // Hides the replay button and starts the table sequence; when it already
  // runs it keeps running and `onComplete` is dropped. Returns what the
  // sequence's `start` returns.
  virtual int startSequence(std::function<void()> onComplete) = 0;
  // Queues a step that calls fn when the table sequence reaches it: what
  // must wait until the player has watched the steps queued before it.
  virtual void whenPlayed(std::function<void()> fn) = 0;
};

}  // namespace vantor
