// Settings and the reference rows of the prepared file.
#include "store_fixture.h"

using namespace vantor;
using vantor::testing::StoreFixture;
using platform::Value;

using Settings = StoreFixture;

TEST_F(Settings, ValuesAreStoredAsText) {
  open();
  EXPECT_EQ(db.getSetting("never"), std::nullopt);
  // Numbers are stored in their shortest form: 1000.0 loses its fraction and becomes "1000", while
  // 1.09 keeps it. True is stored as "1", so it reads back the same as the number 1.
  struct {
    Value value;
    const char* stored;
  } cases[] = {{1, "1"}, {0, "0"}, {1.09, "1.09"}, {1000.0, "1000"}, {"it's text", "it's text"}, {true, "1"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(db.setSetting("key", c.value));
    EXPECT_EQ(db.getSetting("key"), c.stored);
  }
  EXPECT_EQ(rows("SELECT * FROM settings WHERE name = 'key'").size(), 1u);
  // A key made but never given a value reads as none.
  EXPECT_FALSE(db.createSettingIfNotExist("empty"));
  EXPECT_TRUE(db.createSettingIfNotExist("empty"));
  EXPECT_EQ(db.getSetting("empty"), std::nullopt);
}

TEST_F(Settings, FailedWriteIsReportedAndGivesFalse) {
  open();
  // The row has to exist first, because the trigger below blocks updates and not inserts.
  db.setSetting("sound", 1);
  ASSERT_EQ(db.connection().exec("CREATE TEMP TRIGGER no_update BEFORE UPDATE ON main.settings BEGIN "
                                 "SELECT RAISE(ABORT, 'injected'); END"),
            SQLITE_OK);
  EXPECT_FALSE(db.setSetting("sound", 0));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(db.getSetting("sound"), "1");
}

TEST_F(Settings, PreparedStructuresAndBlinds) {
  open();
  auto structures = db.getStructures();
  ASSERT_TRUE(structures.count(2));  // the structure of a new tourney
  int deep = 0;
  for (const auto& [id, s] : structures) {
    EXPECT_EQ(s["id"], id);
    // The blinds are an empty list at this point; the levels of a structure are read separately
    // with getBlinds().
    EXPECT_TRUE(s["blinds"].is_array() && s["blinds"].empty());
    EXPECT_FALSE(db.getBlinds(id).empty()) << id;
    // The id is looked up by name, so the test does not depend on how the prepared file numbers
    // its structures.
    if (s["name"] == "deepStack") deep = static_cast<int>(id);
  }
  ASSERT_NE(deep, 0);
  EXPECT_EQ(structures[deep]["available"], 0);
  // The offered structures are numbered 1, 2, 3 ... without gaps.
  std::vector<long long> order;
  for (const auto& [id, s] : structures)
    if (s["available"] == 1) order.push_back(s["orderby"]);
  std::sort(order.begin(), order.end());
  // After sorting, place i must hold i + 1. That catches gaps and duplicates alike: 1, 2, 2 fails
  // at the third place.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<long long>(i + 1));

  EXPECT_EQ(db.getStartingChips(2), structures[2]["startingchips"].get<long long>());
  EXPECT_EQ(db.getStartingChips(999), std::nullopt);
  EXPECT_TRUE(db.getBlinds(999).empty());

  db.enableDeepStack();
  EXPECT_EQ(db.getStructures()[deep]["available"], 1);
  db.enableDeepStack();  // already open: nothing changes
  EXPECT_EQ(db.getStructures()[deep]["available"], 1);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Settings, BlindLevelsStartWhereThePreviousEnded) {
  open();
  // The rows go in out of order, so the result has to be sorted. Level one lasts 10 hands and the
  // next starts at 1 + 10 = 11, the third at 11 + 10 = 21. The 15 hands of the last level affect
  // no start.
  db.connection().exec("INSERT INTO blinds (structureid, sb, bb, hands) VALUES (77, 30, 60, 15), (77, 10, 20, 10), "
                       "(77, 20, 40, 10)");
  auto levels = db.getBlinds(77);
  ASSERT_EQ(levels.size(), 3u);
  long long expect[][3] = {{10, 20, 1}, {20, 40, 11}, {30, 60, 21}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(levels[i]["sb"], expect[i][0]);
    EXPECT_EQ(levels[i]["bb"], expect[i][1]);
    EXPECT_EQ(levels[i]["startHand"], expect[i][2]);
  }
}

TEST_F(Settings, GameTypesInOrder) {
  open();
  auto types = db.getGameTypes();
  ASSERT_GE(types.size(), 3u);
  // The comparison is strict, so two game types with the same place would fail too.
  for (size_t i = 1; i < types.size(); ++i) EXPECT_LT(types[i - 1]["orderby"], types[i]["orderby"]);
}

TEST_F(Settings, PreparedLevelsOneToFiveWithBuyins) {
  open();
  auto levels = db.getLevels();
  ASSERT_EQ(levels.size(), 5u);
  // Lies below zero so that the first level may have a minimum of 0 and still pass the rising
  // check.
  double previous = -1;
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(levels.count(n));
    EXPECT_FALSE(levels[n]["name"].get<std::string>().empty());
    EXPECT_GE(levels[n]["buyins"].size(), 3u) << n;
    EXPECT_GT(levels[n]["minimum"].get<double>(), previous);
    previous = levels[n]["minimum"].get<double>();
    // The prepared levels agree with the level rule.
    EXPECT_EQ(db.getCurrentLevel(previous), n);
  }
}

TEST_F(Settings, CurrentLevelRule) {
  open();
  db.connection().exec("DELETE FROM levels");
  db.connection().exec("DELETE FROM buyins");
  // With no levels in the file there is no level to give, not even the first.
  EXPECT_EQ(db.getCurrentLevel(100), std::nullopt);
  db.connection().exec("INSERT INTO levels (number, name, minimum) VALUES (1, 'a', 0), (2, 'b', 10), (3, 'c', 50), "
                       "(4, 'd', 90), (5, 'e', 150), (6, 'f', 300)");
  db.connection().exec("INSERT INTO buyins (level, buyin) VALUES (1, 5), (1, 1), (6, 99)");
  // A level begins exactly at its minimum: 10 gives level 2, and 49.5 stays there because level 3
  // needs 50. A balance of 500 passes the 300 of level 6 but is held at 5.
  struct {
    double balance;
    int level;
  } cases[] = {{5, 1}, {10, 2}, {49.5, 2}, {200, 5}, {500, 5}};
  for (const auto& c : cases) EXPECT_EQ(db.getCurrentLevel(c.balance), c.level) << c.balance;
  auto levels = db.getLevels();
  EXPECT_EQ(levels.size(), 5u);  // level 6 is above the highest level
  // The buy-ins keep the order of their rows and are not sorted by size.
  EXPECT_EQ(levels[1]["buyins"], Value::parse("[5,1]"));
  EXPECT_EQ(levels[2]["buyins"], Value::array());
  EXPECT_EQ(levels[3]["name"], "c");
}

TEST_F(Settings, CardAchievementsLeaveOutUnlockedOnes) {
  open();
  auto all = db.cardAchievements();
  ASSERT_FALSE(all.empty());
  for (const auto& [cards, id] : all) {
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(cards.find_first_not_of("AKQJT98765432HDCS"), std::string::npos) << cards;
  }
  db.connection().exec("UPDATE achievementscards SET unlocked = 1 WHERE cards = 'AKQJT'");
  // This local name hides the fixture's open() for the rest of the test.
  auto open = db.cardAchievements();
  EXPECT_EQ(open.size(), all.size() - 1);
  EXPECT_FALSE(open.count("AKQJT"));
}

TEST_F(Settings, EveryReferenceNameHasItsCatalogueTexts) {
  open();
  auto text = platform::files().read("strings.json", platform::Folder::Resource);
  ASSERT_TRUE(text) << "strings.json is missing from the resource folder";
  Value strings = platform::parseJson(*text);
  ASSERT_TRUE(strings.is_object());
  std::vector<std::string> names;
  // The names double as keys into the text catalogue. A structure or game type added to the
  // prepared file therefore needs two entries in strings.json, its name and the name with
  // "_short".
  for (const auto& [id, s] : db.getStructures()) names.push_back(s["name"]);
  for (const auto& t : db.getGameTypes()) names.push_back(t["name"]);
  for (const auto& n : names) {
    EXPECT_TRUE(strings.contains(n)) << n;
    EXPECT_TRUE(strings.contains(n + "_short")) << n << "_short";
  }
  for (const char* key : {"database_error_title", "database_error_msg"}) EXPECT_TRUE(strings.contains(key)) << key;
}
