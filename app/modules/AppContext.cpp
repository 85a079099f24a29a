#include "modules/AppContext.h"

#include <memory>
#include <new>

#include "platform/runtime.h"

namespace vantor {

void ComLink::send(const platform::Value& message, const std::optional<std::vector<std::string>>& to) {
  platform::Value m = message;
  Com.send(m, to);
}

void ComLink::sendGameRow(const std::string& gid, const platform::Value& row) {
  if (row.is_null()) Com.sendGameRow(gid);
  else Com.sendGameRow(gid, row);
}

void ComLink::sendTourneyRow(const std::string& tid, const std::string& invitee) {
  Com.sendTourneyRow(tid, std::nullopt, invitee);
}

void ComLink::permDelete(const std::string& tid) { Com.permDelete(tid); }

AppContext::AppContext()
    : popups(std::shared_ptr<PopupQueue>(), &pop),
      userPictures(std::shared_ptr<UserPictures>(), &profileImages),
      gameServices(makeGameServiceDefaults()) {
  fontOffset.registerMeasuredRows(css.font);
  myTurn.tables = makeManagerTurnTables();
  auto housekeeping = makeManagerHousekeeping();
  timeOut.frame = housekeeping;
  cleaner.frame = housekeeping;
}

AppContext::~AppContext() = default;

namespace {

// The context lives in storage of its own, so that the global names can be
// bound once to its members and a fresh context is built in the same place.
union ContextStorage {
  ContextStorage() { std::construct_at(&context); }
  ~ContextStorage() { std::destroy_at(&context); }
  AppContext context;
};

ContextStorage storage;

}  // namespace

AppContext& appContext() { return storage.context; }

Link& contextLink() { return *storage.context.link; }

void freshAppContext() {
  // The runtime outlives the context: what the modules hold in it (listeners,
  // timers) goes first, so nothing of this context runs in the next one.
  if (platform::hasRuntime()) {
    Com.release();
    Actions.release();
    TimeOut.release();
    Sound_.release();
    _gm.unload();
    DeviceButtons.release();
    loadScreen.release();
    StatusPopup.release();
    backswipelib.release();
    for (auto h : appContext().accountListeners) platform::removeEventListener(h);
  }
  pop.reset();
  std::destroy_at(&storage.context);
  std::construct_at(&storage.context);
}

// The system's names for the modules of the current context.
Css& css = storage.context.css;
FontOffset& _f = storage.context.fontOffset;
ListModule& List = storage.context.list;
TableRowModule& TableRow = storage.context.tableRow;
TextFieldModule& TextField = storage.context.textField;
BackSwipeLib& backswipelib = storage.context.backswipelib;
StatusPopupModule& StatusPopup = storage.context.statusPopup;
LoadScreen& loadScreen = storage.context.loadScreen;
DeviceButtonsModule& DeviceButtons = storage.context.deviceButtons;
I18N& _l = storage.context.l;
Popup& pop = storage.context.pop;
TimeModule& Time = storage.context.time;
UniqueIDModule& UniqueID = storage.context.uniqueID;
Stopwatch& _stopwatch = storage.context.stopwatch;
PokerLibModule& PokerLib = storage.context.pokerLib;
DbModule& Db = storage.context.db;
TidewireModule& tidewire = storage.context.tidewire;
ComModule& Com = storage.context.com;
Sound& Sound_ = storage.context.sound;
ActionsModule& Actions = storage.context.actions;
BlindsModule& Blinds = storage.context.blinds;
LevelsModule& Levels = storage.context.levels;
User& _user = storage.context.user;
FriendsModule& Friends = storage.context.friends;
ProfileImagesModule& ProfileImages = storage.context.profileImages;
BankModule& Bank = storage.context.bank;
vantorStatusModule& vantorStatus = storage.context.status;
CreditEventsModule& CreditEvents = storage.context.creditEvents;
UpdateModule& Update = storage.context.update;
NotificationsModule& Notifications = storage.context.notifications;
MyTurnModule& MyTurn = storage.context.myTurn;
TimeOutModule& TimeOut = storage.context.timeOut;
CleanerModule& Cleaner = storage.context.cleaner;
GameManager& _gm = storage.context.gm;
MenuButtonsModule& MenuButtons = storage.context.menuButtons;
IAPModule& IAP = storage.context.iap;

}  // namespace vantor
