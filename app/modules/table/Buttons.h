#pragma once
// The footer of one table view: the action bar (FOLD, CHECK or CALL, BET),
// the banner "YOU ARE NEXT TO ACT", the waiting banner with the opponent's
// picture, and above them the chip row. Showing a banner, the bar or the
// chip row brings it to the top of the footer's layers; the waiting banner
// is never hidden, so it is what shows once the others are gone.
//
// The buttons dispatch their events on their own groups ("userChecked",
// "userCalled", "userFolded", "userShowChips", "userRaised", "userBet"),
// for the table bound to the view. An event goes out while its button still
// counts as enabled; check, call and fold then hide the bar.
#include <functional>
#include <memory>
#include <string>

#include "modules/table/ChipButtons.h"
#include "platform/display.h"
#include "platform/transition.h"

namespace vantor::table {

class Buttons {
 public:
  struct Button {
    std::string name;  // "check", "call", "bet", "fold"
    platform::Handle<platform::Group> group;
    platform::Handle<platform::Rect> bg;
    platform::Handle<platform::Text> txt;
    bool enabled = false;
  };

  // stack, pot: the bottom stack's and the pot's groups, touch targets
  // while BET is enabled.
  Buttons(platform::Group* stack, platform::Group* pot, std::function<void()> onShow, std::function<void()> onHide);
  Buttons(const Buttons&) = delete;
  Buttons& operator=(const Buttons&) = delete;
  ~Buttons();

  platform::Group* getGroup() const { return group.get(); }

  // False when already enabled; else the bar comes up (once) and the button
  // shows.
  bool enable(Button& b);
  // False when already disabled; the button keeps its look until the bar hides.
  bool disable(Button& b);
  bool disableAll();

  void showNext();
  void hideNext();
  void showWaiting();
  void setP2Name(const std::string& name);

  platform::Handle<platform::Group> stack, pot;
  std::function<void()> onShow, onHide;
  platform::Handle<platform::Group> group;
  bool beingShown = false;
  std::unique_ptr<ChipButtons> chipButtons;
  Button check, call, bet, fold;
  platform::Handle<platform::Group> buttons;  // the action bar
  platform::Handle<platform::Group> next, waiting;
  platform::Handle<platform::Text> nextText, waitingText;
  platform::Handle<platform::Group> pictureFrame;
  std::string bannerInFront;
  std::string p2Name;

 private:
  void enablingButton();
  void onHideButtons();
  void slideIn(platform::Group* g);
  bool actionTouch(Button& b, const platform::TouchEvent& t, const char* eventName);
  bool betTouch(const platform::TouchEvent& t);
  bool stackTap(const platform::TouchEvent& t);
  bool confirmBet(const platform::TouchEvent& t);
  void dispatchOn(Button& b, platform::Value event);
  void foldConfirm();

  platform::ListenerHandle stackTapHandle_, potTapHandle_, confirmTapHandle_;
  platform::TransitionHandle barSlide_, chipSlide_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor::table
