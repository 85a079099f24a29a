// The global utility functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "config.h"
#include "functions/general.h"
#include "modules/AppContext.h"
#include "modules/user/User.h"
#include "platform/console.h"
#include "platform/system.h"
#include "support/recording_link.h"

using namespace vantor;
using platform::Value;

namespace {

TEST(Flags, BinToBoolAndBoolToBin) {
  // The two conversions differ on text: binToBool accepts "1", while boolToBin gives 1 only for
  // true and for numbers equal to 1. Other values, such as 2, "true" or an array, count as false
  // in both.
  struct Case {
    Value v;
    bool asBool;
    int asBin;
  } cases[] = {{"1", true, 0},   {1, true, 1},      {1.0, true, 1},   {true, true, 1},  {"0", false, 0},
               {"", false, 0},   {0, false, 0},     {Value(), false, 0}, {false, false, 0}, {"true", false, 0},
               {2, false, 0},    {Value::array({1}), false, 0}};
  // The dump in the message keeps the quotes, which tells the text "1" from the number 1 when a
  // case fails.
  for (const Case& c : cases) {
    EXPECT_EQ(binToBool(c.v), c.asBool) << c.v.dump();
    EXPECT_EQ(boolToBin(c.v), c.asBin) << c.v.dump();
  }
}

TEST(Texts, TrimStartsUpperJoinAndCut) {
  EXPECT_EQ(trim(std::nullopt), "");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim(" a b "), "a b");
  EXPECT_EQ(trim("\t x\n"), "x");

  EXPECT_TRUE(starts("scene_main", "scene_"));
  EXPECT_TRUE(starts("abc", ""));
  EXPECT_FALSE(starts("ab", "abc"));
  EXPECT_FALSE(starts("xabc", "abc"));

  EXPECT_EQ(firstToUpper("hello"), "Hello");
  EXPECT_EQ(firstToUpper("Hello"), "Hello");
  EXPECT_EQ(firstToUpper("1a"), "1a");
  EXPECT_EQ(firstToUpper(""), "");

  // Each entry is followed by a space, including the last one, so callers get a trailing space.
  EXPECT_EQ(tableToString({"a", "b"}), "a b ");
  EXPECT_EQ(tableToString({}), "");

  // Cuts after the last space and keeps that space. A text without a space, or with its only space
  // at the end, comes back unchanged.
  EXPECT_EQ(rTrimFromSpace("one two three"), "one two ");
  EXPECT_EQ(rTrimFromSpace("single"), "single");
  EXPECT_EQ(rTrimFromSpace("trailing "), "trailing ");
}

TEST(Texts, FindEm) {
  // Runs count characters of the text without its tags, from 1 and with both ends included: in "a
  // big win" the word "big" is {3, 5}. A run without an end reaches to the end of the text.
  struct Case {
    const char* in;
    const char* text;
    std::vector<emRun> runs;
  } cases[] = {
      {"a <em>big</em> win", "a big win", {{3, 5}}},
      {"<em>open to the end", "open to the end", {{1, std::nullopt}}},
      {"closing</em> only", "closing</em> only", {}},
      {"<em>x</em> and <em>yz</em>", "x and yz", {{1, 1}, {7, 8}}},
      {"<em>a</em><em>b", "ab", {{1, 1}, {2, std::nullopt}}},
      {"<em>a <em>b", "a <em>b", {{1, std::nullopt}}},  // an unclosed tag ends the scan
      {"no tags", "no tags", {}},
      {"x</em>y<em>z</em>", "x</em>yz", {{8, 8}}},  // a stray closing tag first stays
  };
  for (const Case& c : cases) {
    const EmText r = findEm(c.in);
    EXPECT_EQ(r.text, c.text) << c.in;
    EXPECT_EQ(r.runs, c.runs) << c.in;
  }
}

TEST(Texts, IsValidEmail) {
  struct Case {
    const char* in;
    bool valid;
  } cases[] = {{"a@b.cd", true},       {"a@b.c", false},          {"write to a@b.cd today", true},
               {"first_last@b.cd", true}, {"@b.cd", false},        {"ann.lee+x@mail.example.org", true},
               {"a@b", false},         {"a b@c.de", true},        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(isValidEmail(c.in), c.valid) << c.in;
}

TEST(Numbers, RoundAndIsEven) {
  // Halves go up towards positive infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2.
  // With one decimal, 2.25 is rounded as 22.5 tenths, giving 23 tenths or 2.3.
  struct Case {
    double x;
    int decimals;
    double expected;
  } cases[] = {{2.25, 1, 2.3}, {7, 0, 7}, {-2.5, 0, -2}, {2.5, 0, 3}, {2.4, 0, 2}, {-2.6, 0, -3}, {1234.5678, 2, 1234.57}};
  // The namespace is spelled out to tell this function from the C library's round. The comparison
  // allows for the tiny error of decimals such as 1234.57 that binary fractions cannot hold
  // exactly.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(vantor::round(c.x, c.decimals), c.expected) << c.x;
  EXPECT_TRUE(isEven(0));
  EXPECT_TRUE(isEven(-4));
  EXPECT_FALSE(isEven(3));
  EXPECT_FALSE(isEven(-3));
}

TEST(Seats, SwapNamesAndPositions) {
  // Seats count from 1 in list order, so ann has seat 1 and bob has seat 2 in the checks below.
  const Value players = Value::array({{{"name", "ann"}}, {{"name", "bob"}}});
  EXPECT_EQ(_swap(1), 2);
  EXPECT_EQ(_swap(2), 1);
  EXPECT_EQ(_swap(0), 1);
  EXPECT_EQ(_p2Name(players, "ann"), "bob");
  EXPECT_EQ(_p2Name(players, "bob"), "ann");
  EXPECT_EQ(_p2Name(players, "carl"), "ann") << "a stranger gets the first entry";

  // On odd hands players keep their place in the list, and on even hands the two swap. Bob, second
  // in the list, has seat 2 on hand 1, seat 1 on hand 2 and seat 2 again on hand 7.
  struct Case {
    const char* name;
    long long hand;
    int seat;
  } cases[] = {{"ann", 1, 1}, {"ann", 2, 2}, {"ann", 3, 1}, {"bob", 1, 2}, {"bob", 2, 1}, {"bob", 7, 2}};
  for (const Case& c : cases) EXPECT_EQ(_getPosition(players, c.name, c.hand), c.seat) << c.name << c.hand;

  // _user is shared by the whole program, so its name is saved here and put back below. Calls
  // without a name take this one as the player's own.
  const std::string saved = _user.name;
  _user.name = "bob";
  EXPECT_EQ(_p2Name(players), "ann");
  EXPECT_EQ(_positionInPlayers(players), 2);
  _user.name = "ann";
  EXPECT_EQ(_positionInPlayers(players), 1);
  _user.name = saved;

  // The first text is chosen when both positions are equal, the second when they differ.
  EXPECT_EQ(formatPerson(1, 1, "You call ", " calls "), "You call ");
  EXPECT_EQ(formatPerson(1, 2, "You call ", " calls "), " calls ");
}

TEST(Tables, CopyContainsSetAndArea) {
  // A scene options record shares its params table with its copies.
  using Options = std::map<std::string, std::shared_ptr<Value>>;
  Options options{{"effect", std::make_shared<Value>("slideLeft")}, {"params", std::make_shared<Value>(Value::object())}};
  // Copies the map but not what its pointers lead to, so a write through copy["params"] also shows
  // in options.
  Options copy = _copyTable(options);
  (*copy["params"])["tournamentID"] = "t1";
  // Puts a new pointer into the copy alone, so the effect of the original stays "slideLeft".
  copy["effect"] = std::make_shared<Value>("fade");
  EXPECT_EQ((*options["params"])["tournamentID"], "t1");
  EXPECT_EQ(*options["effect"], "slideLeft");

  // Searches the values of an array or an object, not the keys, and finds nothing in null.
  EXPECT_TRUE(contains(Value::array({"a", 2}), 2));
  EXPECT_TRUE(contains(Value{{"k", "v"}}, "v"));
  EXPECT_FALSE(contains(Value{{"k", "v"}}, "k"));
  EXPECT_FALSE(contains(Value(), 1));

  // Elements become text keys, so 3 turns into "3" and the repeated "a" collapses into one. Null
  // and false are dropped, and anything but an array gives an empty set.
  EXPECT_EQ(_toSet(Value::array({"a", 3, nullptr, false, "a"})), (Value{{"a", true}, {"3", true}}));
  EXPECT_EQ(_toSet(Value()), Value::object());
  EXPECT_EQ(_toSet(Value{{"a", 1}}), Value::object());

  // h and v name the side of the area that its x and y describe. With "left" the area spans x 10
  // to 40, with "right" -20 to 10; with "top" it spans y 20 to 60, with "bottom" -20 to 20. Points
  // on the edges count as inside, so 40 passes and 41 does not.
  struct Area {
    double px, py;
    const char* h;
    const char* v;
    bool inside;
  } areas[] = {// area at x 10, y 20, 30 wide, 40 high
               {10, 20, "left", "top", true},    {40, 60, "left", "top", true},   {41, 60, "left", "top", false},
               {-20, 20, "right", "top", true},  {-21, 20, "right", "top", false}, {10, -20, "left", "bottom", true},
               {10, 21, "left", "bottom", false}, {9, 20, "left", "top", false}};
  for (const Area& a : areas)
    EXPECT_EQ(_insideArea(a.px, a.py, 10, 20, 30, 40, a.h, a.v), a.inside) << a.px << "," << a.py << " " << a.h << a.v;
}

// Swaps the Documents and Resource roots for empty temporary folders and captures console output,
// so tests can check both the files written and the messages printed. The old roots are restored
// afterwards because the files object is shared.
class FilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vantor_general_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "docs");
    std::filesystem::create_directories(dir / "res");
    oldDocs = platform::files().root(platform::Folder::Documents);
    oldRes = platform::files().root(platform::Folder::Resource);
    platform::files().setRoot(platform::Folder::Documents, (dir / "docs").string());
    platform::files().setRoot(platform::Folder::Resource, (dir / "res").string());
    platform::console().reset();
    platform::console().setCapturing(true);
  }
  void TearDown() override {
    platform::files().setRoot(platform::Folder::Documents, oldDocs);
    platform::files().setRoot(platform::Folder::Resource, oldRes);
    platform::console().reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::string oldDocs, oldRes;
};

TEST_F(FilesFixture, ExistsAndCopy) {
  // The length is passed because the text holds a zero byte, where a plain literal would end: 8
  // letters, the zero, 8 letters and one last byte make 18.
  const std::string payload("prepared\0database\xff", 18);
  std::ofstream(dir / "res" / "db.raw", std::ios::binary) << payload;
  EXPECT_TRUE(_fileExists("db.raw", platform::Folder::Resource));
  // Without a folder argument the resource file is not found, so callers have to name the Resource
  // folder.
  EXPECT_FALSE(_fileExists("db.raw"));
  EXPECT_FALSE(_fileExists(""));
  // Seen from docs, this path leads to the file that exists in res, yet the answer is still false.
  EXPECT_FALSE(_fileExists("../res/db.raw"));

  EXPECT_TRUE(_copyFile("db.raw", platform::Folder::Resource, "copy.raw", platform::Folder::Documents));
  std::ifstream in(dir / "docs" / "copy.raw", std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copied, payload);
  EXPECT_TRUE(platform::console().capturedContains("copy.raw"));

  EXPECT_FALSE(_copyFile("missing.raw", platform::Folder::Resource, "x.raw", platform::Folder::Documents));
  EXPECT_FALSE(_fileExists("x.raw"));

  // Emptied so that the next check cannot be met by a message from an earlier copy.
  platform::console().clearCaptured();
  // The target folders do not exist and are not created, so opening the file for writing fails and
  // the function reports it.
  EXPECT_FALSE(_copyFile("db.raw", platform::Folder::Resource, "no/such/dir/x.raw", platform::Folder::Documents));
  EXPECT_TRUE(platform::console().capturedContains("writeFileName open error!"));
}

TEST(Dump, PrintRFormat) {
  const Value v = {{"a", 1}, {"b", "x"}, {"c", Value::object()}, {"d", Value::array({true, 1.5})}};
  // Nested tables get one more bar per level, array entries are numbered from 1, and an empty
  // table closes on its own line without a comma.
  EXPECT_EQ(print_r(v, "rec"),
            "rec = {\n"
            "|  a = 1,\n"
            "|  b = \"x\",\n"
            "|  c = {}\n"
            "|  d = {\n"
            "|  |  [1] = true,\n"
            "|  |  [2] = 1.5,\n"
            "|  },\n"
            "},");
  // The last argument joins everything into one line. The prefix still stands where each line
  // would have begun, and null prints as "nil" in quotes.
  EXPECT_EQ(print_r(Value{{"k", Value()}}, "Value", "> ", true), "> Value = {> |  k = \"nil\",> },");
  EXPECT_EQ(print_r(42), "Value = 42,");
}

TEST(Dump, PrMasksSecretsAndHonoursTheConsole) {
  platform::console().reset();
  platform::console().setCapturing(true);
  const std::string passphrase = build::appPassphrase;
  // Holds secrets in three places: a top-level field, fields of a nested table, and the passphrase
  // in the middle of an ordinary text. The name and the message type must stay readable.
  const Value message = {{"_name", "subscribe"},
                         {"pw", "5f4dcc3b5aa765d61d8327deb882cf99"},
                         {"loginInfo", {{"fbSecret", "abcdefghij0123456789"}, {"newPw", "d1"}, {"name", "ann"}}},
                         {"note", "key " + passphrase + " end"}};
  pr(message, "sent");
  ASSERT_EQ(platform::console().captured().size(), 1u);
  const std::string line = platform::console().captured()[0];
  EXPECT_TRUE(starts(line, "[table] sent = {"));
  // Looks for the opening part of the longer values, so a mask that left their first characters
  // visible would fail too.
  for (const std::string& secret : {std::string("5f4dcc3b"), std::string("abcdefghij"), std::string("d1\""), passphrase})
    EXPECT_EQ(line.find(secret), std::string::npos) << secret;
  EXPECT_NE(line.find("ann"), std::string::npos);
  EXPECT_NE(line.find("subscribe"), std::string::npos);

  trace("connecting with " + passphrase);
  EXPECT_EQ(platform::console().captured().back(), "connecting with ***");

  platform::console().clearCaptured();
  // Silencing must stop both pr and trace, even though capturing is still on.
  platform::console().setSilenced(true);
  pr(message, "sent");
  trace("x");
  EXPECT_TRUE(platform::console().captured().empty());
  platform::console().reset();
}

TEST(DeviceReport, FieldsFromTheSystemAndTheStyleTable) {
  platform::SystemInfo& sys = platform::systemInfo();
  sys.reset();
  sys.platformName = "android";
  sys.model = "Pixel";
  sys.language = "en";
  sys.country = "US";
  sys.appVersion = "1.09";
  sys.targetStore = "google";
  css.W = 320;
  css.H = 569;
  auto link = std::make_shared<vantor::testing::RecordingLink>();
  // Replaces the app's link with one that stores messages, so the report can be read from sent
  // instead of going to a server.
  appContext().link = link;
  // The reference stays valid to the end of the test because the local link pointer keeps the
  // object alive, even after the context gets a new link.
  std::vector<Value>& sent = link->sent;

  sendDeviceInfo();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["_name"], "deviceInfo");
  const Value& info = sent[0]["deviceInfo"];
  EXPECT_EQ(info["model"], "Pixel");
  EXPECT_EQ(info["platformName"], "android");
  EXPECT_EQ(info["localeIdentifier"], "en_US");
  EXPECT_EQ(info["localeLanguage"], "en");
  EXPECT_EQ(info["localeCountry"], "US");
  EXPECT_EQ(info["targetAppStore"], "google");
  EXPECT_EQ(info["appVersionString"], "1.09");
  EXPECT_EQ(info["fullWidthPx"], 320);
  EXPECT_EQ(info["fullHeightPx"], 569);
  EXPECT_FALSE(info.contains("androidDisplayApproximateDpi")) << "a fact the platform does not give is absent";

  // The style table, the link and the system info are shared with other tests, so the values set
  // by hand above are replaced before leaving.
  css.build();
  appContext().link = std::make_shared<ComLink>();
  sys.reset();
}

}  // namespace
