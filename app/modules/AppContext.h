#pragma once
// The app context: every app-wide module of one run, and the small
// interfaces through which modules reach each other. The system's global
// names (`Com`, `Db`, `_gm`, `_user`, `_l`, `Actions`, `MyTurn`, ...) are
// references into the current context. `freshAppContext` ends the current
// one, each module destroyed, and builds a new one in the same place, so a
// test starts from the state of a first start; the platform runtime is not
// part of it and stays one per process, as on a phone.
//
// A test replaces one interface (the link, the popup queue, the account
// modules' services) with a fake by assigning it here; modules call the
// interface, never the module behind it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backswipelib.h"
#include "functions/PokerFunctions.h"
#include "functions/general.h"
#include "functions/gui.h"
#include "modules/AccountServices.h"
#include "modules/Bank.h"
#include "modules/Com.h"
#include "modules/CreditEvents.h"
#include "modules/Db.h"
#include "modules/DeviceButtons.h"
#include "modules/I18N.h"
#include "modules/IAP.h"
#include "modules/LoadScreen.h"
#include "modules/Link.h"
#include "modules/MenuButtons.h"
#include "modules/Notifications.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "modules/StatusOverlay.h"
#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/UserPictures.h"
#include "modules/Update.h"
#include "modules/css.h"
#include "modules/FontOffset.h"
#include "modules/List.h"
#include "modules/TableRow.h"
#include "modules/TextField.h"
#include "modules/game/Actions.h"
#include "modules/game/Blinds.h"
#include "modules/game/Cleaner.h"
#include "modules/game/Game.h"
#include "modules/game/GameManager.h"
#include "modules/game/Levels.h"
#include "modules/game/MyTurn.h"
#include "modules/game/TimeOut.h"
#include "modules/stopwatch.h"
#include "modules/tidewire.h"
#include "modules/user/User.h"
#include "modules/user/Friends.h"
#include "modules/user/ProfileImages.h"
#include "modules/vantorStatus.h"
#include "platform/events.h"
#include "platform/value.h"

namespace vantor {

// `Com` as the link.
class ComLink final : public Link {
 public:
  void send(const platform::Value& message, const std::optional<std::vector<std::string>>& to) override;
  void sendGameRow(const std::string& gid, const platform::Value& row) override;
  void sendTourneyRow(const std::string& tid, const std::string& invitee) override;
  void permDelete(const std::string& tid) override;
};

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // ---- Interfaces between modules (each never null)
  std::shared_ptr<Link> link = std::make_shared<ComLink>();
  std::shared_ptr<PopupQueue> popups;
  std::shared_ptr<AccountServices> accountServices = std::make_shared<AppAccountServices>();
  std::shared_ptr<BackKeySources> backKeySources = std::make_shared<SceneBackKeySources>();
  std::shared_ptr<GuiServices> guiServices = std::make_shared<AppGuiServices>();
  std::shared_ptr<UserPictures> userPictures;  // `ProfileImages` by default
  std::shared_ptr<class TourneyInfo> tourneyInfo;  // the table screen's summary slide, made on first use
  // The link's neighbours: the app's set, and the set the tourney manager
  // installs over it.
  std::shared_ptr<ComAppServices> comAppServices = std::make_shared<ComAppServices>();
  std::shared_ptr<GameManagerComServices> gameManagerComServices = std::make_shared<GameManagerComServices>();
  // The app-wide listeners added through the account services' default.
  std::vector<platform::ListenerHandle> accountListeners;

  // ---- Modules, built in this order and ended in the reverse one
  Css css;                // the style table, from the display when the context is made
  FontOffset fontOffset;  // `_f`, with the measured rows registered
  // The UI kit's frame: back swipe, status overlay, wait indicator, back key.
  BackSwipeLib backswipelib;
  StatusPopupModule statusPopup;
  LoadScreen loadScreen;
  DeviceButtonsModule deviceButtons;
  BackLocations backLocations;  // the scenes' back-key targets (functions/gui.h)
  I18N l;
  Popup pop;  // the popup queue; `popups` by default
  TimeModule time;
  UniqueIDModule uniqueID;
  Stopwatch stopwatch;
  PokerLibModule pokerLib{PokerLibModule::entropySeededGenerator(), &_debug};
  DbModule db;
  TidewireModule tidewire;
  ComModule com;
  Sound sound;
  ActionsModule actions{std::make_shared<StoreActions>(), std::make_shared<MyTurnNotes>(),
                        std::make_shared<PlatformActionTimers>()};
  BlindsModule blinds{std::make_shared<AppBlindSource>()};
  LevelsModule levels{std::make_shared<StoreLevelSource>()};
  User user;
  FriendsModule friends;
  ProfileImagesModule profileImages;
  BankModule bank;
  vantorStatusModule status;
  CreditEventsModule creditEvents;
  UpdateModule update;
  NotificationsModule notifications;
  MyTurnModule myTurn;
  TimeOutModule timeOut;
  CleanerModule cleaner;
  GameManager gm;
  MenuButtonsModule menuButtons;
  // The services every table of this run gets (`gameServiceDefaults()`).
  GameServices gameServices;
  // The UI kit's lists (their row ids), lobby row gestures and text fields.
  ListModule list;
  TableRowModule tableRow;
  TextFieldModule textField;
  IAPModule iap;  // `IAP`
};

AppContext& appContext();
// Ends the current context and builds a fresh one in its place.
void freshAppContext();

}  // namespace vantor
