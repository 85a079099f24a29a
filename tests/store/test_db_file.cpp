// The store's file, the result rule, the error report and the compaction.
#include <filesystem>

#include "modules/AppContext.h"
#include "modules/Cryption.h"
#include "store_fixture.h"
#include "support/recording_link.h"

using namespace vantor;
using vantor::testing::StoreFixture;
using platform::Value;
namespace fs = std::filesystem;

using DbFile = StoreFixture;

// The answer of init() tells a first run from a later one, not success from failure. It is true
// here, false after closeDb() below, and true in the next test although the copy fails there.
TEST_F(DbFile, FirstRunCopiesAndMakesOneDeviceIdSecondRunKeepsIt) {
  const auto& events = analyticsEvents;
  EXPECT_TRUE(db.init());
  ASSERT_TRUE(db.isOpen());
  EXPECT_TRUE(fs::exists(docs / "defaultIcon.raw"));
  EXPECT_TRUE(platform::files().isKeptOutOfBackup("defaultIcon.raw", platform::Folder::Documents));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("New user"), std::string("First run")));
  auto ids = rows("SELECT uiid FROM uiid");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]["uiid"], "device1");
  // The prepared file came along: its reference rows are there.
  EXPECT_FALSE(db.getStructures().empty());
  // This setting is a marker. If the second init() copied the prepared file over the existing one,
  // the value would be gone and the read after the restart would fail.
  db.setSetting("sound", 1);
  db.closeDb();

  EXPECT_FALSE(db.init());
  // The counter still stands at 1, so the second start did not even ask for a new id; comparing
  // the stored row alone would not show that.
  EXPECT_EQ(idCounter, 1);
  EXPECT_EQ(events.size(), 1u);
  ids = rows("SELECT uiid FROM uiid");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]["uiid"], "device1");
  EXPECT_EQ(db.getSetting("sound"), "1");
  EXPECT_EQ(db.getUser().uiid, "device1");
}

TEST_F(DbFile, FailedCopyLeavesNoFileAndIsRetriedNextStart) {
  // The resource root now points to a folder that does not exist, so the copy has no source. The
  // emptiness check on docs below relies on that folder not being created.
  platform::files().setRoot(platform::Folder::Resource, (docs / "no-resources").string());
  EXPECT_TRUE(db.init());
  EXPECT_FALSE(db.isOpen());
  EXPECT_FALSE(fs::exists(docs / "defaultIcon.raw"));
  // Nothing half-made stays beside it either.
  EXPECT_TRUE(fs::is_empty(docs));

  // The same store object tries again without any reset. Since the failed start left no file
  // behind, this one still counts as a first run and writes a single id row.
  platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  EXPECT_TRUE(db.init());
  ASSERT_TRUE(db.isOpen());
  EXPECT_EQ(rows("SELECT uiid FROM uiid").size(), 1u);
}

TEST_F(DbFile, DeleteDbRemovesTheFileAndTheNextStartIsAFirstRun) {
  db.closeDb();  // nothing open: does nothing
  open();
  db.deleteDb();
  // No closeDb() comes before deleteDb(), so deleteDb() has to give up the connection itself.
  EXPECT_FALSE(db.isOpen());
  EXPECT_FALSE(fs::exists(docs / "defaultIcon.raw"));
  // In WAL mode SQLite keeps recent writes in this side file. It belongs to the deleted database
  // and must not lie beside the fresh copy that the next start makes.
  EXPECT_FALSE(fs::exists(docs / "defaultIcon.raw-wal"));
  EXPECT_TRUE(db.init());
  // open() used up "device1", so "device2" shows that a new id was made and the old one was not
  // carried over.
  EXPECT_EQ(rows("SELECT uiid FROM uiid")[0]["uiid"], "device2");
}

TEST_F(DbFile, OpensInWalWithNormalSync) {
  open();
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // SQLite reports the NORMAL level as 1.
  EXPECT_EQ(rows("PRAGMA synchronous")[0]["synchronous"], 1);
}

// The rule needs SQLite's extended result codes. A duplicate primary key is 1555, whose low byte
// is 19, the plain SQLITE_CONSTRAINT. With the code cut down to that byte, a duplicate could no
// longer be told from a broken NOT NULL or CHECK and would count as a failure.
TEST(DbResultRule, OnlySuccessAndDuplicateKeysPass) {
  struct {
    int rc;
    bool failure;
  } cases[] = {{SQLITE_OK, false},
               {SQLITE_DONE, false},
               {SQLITE_ROW, false},
               {SQLITE_CONSTRAINT_PRIMARYKEY, false},
               {SQLITE_CONSTRAINT_UNIQUE, false},
               {SQLITE_CONSTRAINT, true},
               {SQLITE_CONSTRAINT_NOTNULL, true},
               {SQLITE_CONSTRAINT_CHECK, true},
               {SQLITE_CONSTRAINT_TRIGGER, true},
               {SQLITE_CONSTRAINT_FOREIGNKEY, true},
               {SQLITE_ERROR, true},
               {SQLITE_BUSY, true},
               {SQLITE_FULL, true},
               {SQLITE_MISUSE, true}};
  for (const auto& c : cases) EXPECT_EQ(DbModule::isDbFailure(c.rc), c.failure) << c.rc;
}

TEST_F(DbFile, DuplicateKeyIsDoneWithoutReportOtherConstraintsAreReported) {
  open();
  Value row{{"id", "g1_01_01"}, {"hand", 1}, {"gameid", "g1"}, {"tid", "t1"}, {"actioncounter", 1}};
  EXPECT_TRUE(db.insertActions({row}));
  EXPECT_TRUE(db.insertActions({row}));  // already there: done
  EXPECT_TRUE(sent.empty());

  // The injected failure reaches the store as SQLITE_CONSTRAINT_TRIGGER, which the rule above
  // counts as a failure, so this write answers false and is reported, unlike the duplicate.
  failWritesTo("images");
  EXPECT_FALSE(db.setImageGetTime("Carol", 10));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(db.getImageGetTime("Carol"));
}

// Without a link of its own (as start-up leaves it) the report goes out
// through the app context's link.
TEST_F(DbFile, WithoutALinkOfItsOwnTheReportGoesThroughTheContextsLink) {
  auto link = std::make_shared<vantor::testing::RecordingLink>();
  appContext().link = link;
  db.link = nullptr;
  open();
  failWritesTo("chat");
  EXPECT_FALSE(db.addChatMsgs("line", userName, "Bob", "t1", 1, 5.5));
  // The context is shared beyond this test, so the recording link is taken out before the first
  // ASSERT, which could leave the function early.
  appContext().link = std::make_shared<ComLink>();
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0]["_name"], "logError");
  EXPECT_TRUE(sent.empty());
}

TEST_F(DbFile, ReportIsEncipheredCarriesNoBoundValuesAndShowsThePopup) {
  open();
  currentScene = "scenes.scene_gameView";
  failWritesTo("chat");
  EXPECT_FALSE(db.addChatMsgs("my secret chat line", userName, "Bob", "t1", 1, 5.5));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["_name"], "logError");
  EXPECT_FALSE(sent[0].contains("to"));
  std::string txt = sent[0]["txt"];
  // The prefix is 14 characters long, which is where substr(14) starts reading the enciphered
  // part. The check comes first because substr throws on a text shorter than that.
  ASSERT_EQ(txt.rfind("Client error: ", 0), 0u);
  std::string plain = Cryption::deCrypt(txt.substr(14));
  // rfind with position 0 looks at the start of the text only, so this is a "begins with" check.
  // The report holds the user, the result code and the SQL text, in that order.
  EXPECT_EQ(plain.rfind("User Ace7 DB result: " + std::to_string(SQLITE_CONSTRAINT_TRIGGER) + " Query: INSERT", 0), 0u)
      << plain;
  EXPECT_EQ(plain.find("my secret chat line"), std::string::npos);
  for (const auto& l : consoleLines) EXPECT_EQ(l.find("my secret chat line"), std::string::npos) << l;

  // Outside a live build: back to the lobby and the popup.
  ASSERT_EQ(scenes, std::vector<std::string>{"scenes.scene_main"});
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].id, "dbError");
  EXPECT_EQ(popups[0].title, "database_error_title");
  EXPECT_EQ(popups[0].text, "database_error_msg");
  ASSERT_EQ(popups[0].buttons.size(), 2u);
  EXPECT_EQ(popups[0].buttons[0].first, "Continue");
  EXPECT_EQ(popups[0].buttons[1].first, "Report");
  std::string to, subject, body;
  mail = [&](const std::string& t, const std::string& s, const std::string& b) { to = t, subject = s, body = b; };
  // The button opens the mail popup of the store's device.
  popups.clear();
  // Moves past the report guard. Without it the second failure would be ignored, no popup would
  // open and sent[1] would not exist.
  clock += 20;
  EXPECT_FALSE(db.addChatMsgs("again", userName, "Bob", "t1", 1, 6));
  ASSERT_EQ(popups.size(), 1u);
  popups[0].buttons[1].second();
  EXPECT_EQ(to, db.supportMailAddress);
  EXPECT_EQ(subject, "Vantor error");
  // The mail must quote the report of the second failure, the one whose popup was clicked, not the
  // first.
  std::string enc = std::string(sent[1]["txt"]).substr(14);
  EXPECT_EQ(body, "Help! My poker name is Ace7 and there is a problem with my game! "
                  "Please take a look at this gibberish to help me: " + enc);
}

TEST_F(DbFile, LiveBuildSendsTheReportButShowsNothing) {
  open();
  db.live = true;
  // In the previous test this same scene led to a move to the lobby, so an empty scene list here
  // means that the live flag held it back.
  currentScene = "scenes.scene_gameView";
  failWritesTo("nudge");
  EXPECT_FALSE(db.addNudgeTime("Bob", 1));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(popups.empty());
  EXPECT_TRUE(scenes.empty());
  EXPECT_TRUE(consoleLines.empty());
}

// The guard lasts ten seconds from the last report that was sent. The report at 12 passes, 21 is
// nine seconds later and is ignored, 22 is ten later and passes. An ignored call does not extend
// the wait: otherwise the one at 9 would block the one at 12.
TEST_F(DbFile, ReportsAreRateLimitedOnTheDeviceClock) {
  open();
  failWritesTo("nudge");
  struct {
    long long at;  // seconds after the first failure
    size_t sentAfter;
  } steps[] = {{0, 1}, {3, 1}, {9, 1}, {12, 2}, {21, 2}, {22, 3}};
  const long long start = clock;
  for (const auto& s : steps) {
    clock = start + s.at;
    EXPECT_FALSE(db.addNudgeTime("Bob", 1));
    EXPECT_EQ(sent.size(), s.sentAfter) << "at " << s.at;
  }
  size_t ignored = 0;
  for (const auto& l : consoleLines) ignored += l == "Already called report DB function, ignoring";
  EXPECT_EQ(ignored, 3u);
}

TEST_F(DbFile, VacuumRetriesOnceASecondThenSucceeds) {
  open();
  // VACUUM cannot run inside a transaction: the first two attempts fail.
  ASSERT_EQ(db.connection().exec("BEGIN"), SQLITE_OK);
  std::vector<bool> answers;
  db.vacuum([&](bool ok) { answers.push_back(ok); });
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, 1000);
  // The callback is moved out and the list cleared before it runs, because the failing attempt
  // adds its next timer to that same list.
  auto f = std::move(timers[0].second);
  timers.clear();
  f();  // second attempt, still failing
  ASSERT_EQ(timers.size(), 1u);
  ASSERT_EQ(db.connection().exec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(runTimers(), 1000);
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(db.vacuumAttempts(), 3);
  EXPECT_TRUE(sent.empty());  // a failed compaction is never reported
}

TEST_F(DbFile, VacuumGivesUpAfterTenAttemptsOfTheRun) {
  open();
  // Successful compactions use up attempts too: these seven leave three of the run's ten.
  for (int i = 0; i < 7; ++i) {
    bool got = false;
    db.vacuum([&](bool ok) { got = ok; });
    EXPECT_TRUE(got);
  }
  ASSERT_EQ(db.connection().exec("BEGIN"), SQLITE_OK);
  std::vector<bool> answers;
  db.vacuum([&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(runTimers(), 3000);  // attempts 8, 9 and 10 fail; the next call gives up
  EXPECT_EQ(answers, std::vector<bool>{false});
  db.connection().exec("ROLLBACK");
  answers.clear();
  // The transaction is gone and VACUUM could work now, but the attempts are spent, so the answer
  // is false at once, with no timer and no higher count.
  db.vacuum([&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(timers.empty());
  EXPECT_EQ(db.vacuumAttempts(), 10);
}

TEST_F(DbFile, ANewRunForgetsTheRunButKeepsTheFile) {
  open();
  failWritesTo("nudge");
  EXPECT_FALSE(db.addNudgeTime("Bob", 1));
  db.vacuum(nullptr);
  db.closeDb();
  EXPECT_FALSE(db.isOpen());
  // A fresh run's store: the report guard starts afresh, the file and its id stay.
  DbModule next;
  next.live = false;
  next.owner = around;
  next.device = around;
  next.link = around;
  EXPECT_EQ(next.vacuumAttempts(), 0);
  EXPECT_FALSE(next.init());
  // A TEMP trigger lives and dies with its connection, so the failure has to be set up on the new
  // store's own connection.
  ASSERT_EQ(next.connection().exec("CREATE TEMP TRIGGER fail_nudge BEFORE INSERT ON main.nudge "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END"),
            SQLITE_OK);
  EXPECT_FALSE(next.addNudgeTime("Bob", 1));
  // The clock has not moved since the first report, yet a second one goes out: the guard's state
  // belongs to the store object, not to the process.
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(next.connection().query("SELECT uiid FROM uiid", {})[0]["uiid"], "device1");
  next.closeDb();
}

TEST_F(DbFile, FailingReadsGiveNothingAndReportNothing) {
  open();
  ASSERT_TRUE(db.setSetting("a", "x"));
  // With a row in place, the empty answers below come from the failing read and not from an empty
  // table.
  ASSERT_TRUE(db.addChatMsgs("hi", "Bob", "Ace7", "t1", 1, 1));
  ASSERT_EQ(db.connection().exec("DROP TABLE chat"), SQLITE_OK);
  EXPECT_TRUE(db.getChatMsgs("t1", 1).empty());
  EXPECT_TRUE(db.getwaitingChatMessages(1).empty());
  // Failing reads differ from failing writes: the caller gets an empty result and no report is
  // sent, so it cannot tell a failure from "no rows".
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(db.getSetting("a"), "x");
}

TEST_F(DbFile, DeviceIdComesFromUniqueIds) {
  appIds = true;
  EXPECT_TRUE(db.init());
  auto ids = rows("SELECT uiid FROM uiid");
  ASSERT_EQ(ids.size(), 1u);
  std::string id = ids[0]["uiid"];
  // With appIds set the id no longer has the counted form "device1" but is 32 lower-case hex
  // digits, which is 128 bits.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
}
