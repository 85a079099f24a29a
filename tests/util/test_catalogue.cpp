// The text catalogue: look-ups with placeholders, and the catalogue file
// against the keys the code asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "modules/I18N.h"
#include "platform/files.h"
#include "platform/system.h"

using namespace vantor;
using platform::Value;

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a resource folder of its own, named after the test, and makes it the Resource
// root while the test runs. I18N reads its file from that root, so a test decides what the
// catalogue holds by writing JSON into dir.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vantor_catalogue_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears whatever a run that stopped before TearDown left behind, so stale JSON files cannot
    // satisfy a look-up.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Must be read before setRoot replaces it. The root belongs to the shared files object, and
    // TearDown needs the old value to put it back for later tests.
    oldRes = platform::files().root(platform::Folder::Resource);
    platform::files().setRoot(platform::Folder::Resource, dir.string());
  }
  void TearDown() override {
    platform::files().setRoot(platform::Folder::Resource, oldRes);
    std::filesystem::remove_all(dir);
  }
  I18N catalogue(const Value& strings) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the I18N built on the next line opens the file.
    std::ofstream(dir / "test.json") << strings.dump();
    return I18N("test");
  }
  std::filesystem::path dir;
  std::string oldRes;
};

TEST_F(CatalogueTest, PlaceholdersArgumentsAndUpperCase) {
  const I18N l = catalogue({{"two", "_? raised to _?"},
                            {"one", "hi _?!"},
                            {"none", "plain"},
                            {"empty", ""},
                            {"accent", "caf\xC3\xA9 _?"}});
  // One row per rule. Arguments fill placeholders from left to right, each taking the first "_?"
  // still in the text. So {"x_?", "y"} turns "_? raised to _?" into "x_? raised to _?", and then
  // "y" lands in the placeholder that the first argument brought in, giving "xy raised to _?".
  struct Case {
    const char* what;
    const char* key;
    std::vector<Value> args;
    bool upper;
    const char* expected;
  } cases[] = {
      {"name and number", "two", {"ann", 500}, false, "ann raised to 500"},
      {"upper includes arguments", "two", {"ann", 500}, true, "ANN RAISED TO 500"},
      {"fewer arguments than placeholders", "two", {"ann"}, false, "ann raised to _?"},
      {"more arguments than placeholders", "one", {"a", "b"}, false, "hi a!"},
      {"absent argument ends the list", "two", {"a", nullptr, "c"}, false, "a raised to _?"},
      {"percent signs go in unchanged", "two", {"100%", "%d%s"}, false, "100% raised to %d%s"},
      {"an argument holding a placeholder", "two", {"x_?", "y"}, false, "xy raised to _?"},
      {"false is empty", "one", {false}, false, "hi !"},
      {"fractions keep their digits", "one", {1.5}, false, "hi 1.5!"},
      {"whole numbers held as fractions", "one", {1000.0}, false, "hi 1000!"},
      {"no placeholder", "none", {"x"}, true, "PLAIN"},
      {"empty text is a text", "empty", {"x"}, true, ""},
      {"missing key", "nope", {"x"}, true, "!!MISSING!!"},
      {"only a to z are upper-cased", "accent", {"\xC3\xA9t\xC3\xA9"}, true, "CAF\xC3\xA9 \xC3\xA9T\xC3\xA9"},
  };
  // Upper-casing comes after filling, so it changes the arguments too, but not the marker for a
  // missing key or bytes outside a to z.
  for (const Case& c : cases) EXPECT_EQ(l.get(c.key, c.args, c.upper), c.expected) << c.what;
  EXPECT_EQ(l.files, std::vector<std::string>{"test.json"});
  EXPECT_EQ(l.resource, "test");
}

TEST_F(CatalogueTest, MissingOrBrokenFileLeavesEveryKeyMissing) {
  // Set before the catalogue is built, because the object takes its language from the system info
  // even when there is no file to load.
  platform::systemInfo().language = "de";
  const I18N missing("strings");
  EXPECT_EQ(missing.get("button_ok"), "!!MISSING!!");
  EXPECT_TRUE(missing.strings.empty());
  EXPECT_EQ(missing.language, "de");
  // TearDown restores only the folder, so the shared system info is reset here.
  platform::systemInfo().reset();

  // Valid JSON of the wrong kind: an array has no keys, so it counts as an empty catalogue. The
  // garbled file below covers text that does not parse at all.
  std::ofstream(dir / "broken.json") << "[\"not\", \"an object\"]";
  EXPECT_TRUE(I18N("broken").strings.empty());
  std::ofstream(dir / "garbled.json") << "{\"a\": ";
  EXPECT_TRUE(I18N("garbled").strings.empty());
  EXPECT_EQ(I18N().get("anything"), "!!MISSING!!");
}

// Keys of every look-up with a fixed key: `_l.get("key"`.
std::vector<std::string> fixedKeysIn(const std::string& code) {
  // Spaces are allowed around the dot and the parenthesis, but the quoted key must come first
  // inside the call. The group stops at the next quote, so later arguments are not captured.
  static const std::regex lookUp(R"(_l\s*\.\s*get\s*\(\s*\"([^\"]*)\")");
  std::vector<std::string> keys;
  // A default-built iterator marks the end of the matches. Keys come in source order, and repeated
  // ones are kept.
  for (std::sregex_iterator m(code.begin(), code.end(), lookUp), end; m != end; ++m) keys.push_back((*m)[1]);
  return keys;
}

TEST(CatalogueFile, ScannerFindsFixedKeysOnly) {
  // The third look-up starts with row.name instead of a quote, and the fourth is called on pop
  // instead of _l, so neither may be reported.
  const std::string code = R"(
    title = _l.get("main_deletePopup_title");
    msg = _l.get( "main_deletePopup_msg", {name}, true);
    shortName = _l.get(row.name + "_short");
    other = pop.get("not_a_catalogue_key");)";
  EXPECT_EQ(fixedKeysIn(code), (std::vector<std::string>{"main_deletePopup_title", "main_deletePopup_msg"}));
}

// The catalogue file of the app: a JSON object of texts, one key a line in
// key order (so additions merge cleanly), holding every key that the code
// looks up by a fixed text.
TEST(CatalogueFile, HoldsEveryFixedKeyTheCodeAsksFor) {
  const std::filesystem::path source = VANTOR_SOURCE_DIR;
  // Kept as raw text as well as parsed, since the checks on lines and order need the layout that
  // parsing drops.
  const std::string text = readFile(source / "resources" / "strings.json");
  const Value strings = platform::parseJson(text);
  ASSERT_TRUE(strings.is_object()) << "resources/strings.json must hold a JSON object";
  for (auto it = strings.begin(); it != strings.end(); ++it)
    EXPECT_TRUE(it.value().is_string()) << it.key() << " must map to a text";

  std::vector<std::string> lineKeys;
  std::istringstream lines(text);
  // Matches an entry indented by exactly two spaces: the line `  "button_ok": "OK",` yields
  // button_ok. The lines with the outer braces do not match.
  const std::regex keyLine("^  \"([^\"]+)\": .*$");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, keyLine)) lineKeys.push_back(m[1]);
  }
  // Two entries on one line yield only the first key, and an entry with another indent yields
  // none, so either makes the counts differ.
  EXPECT_EQ(lineKeys.size(), strings.size()) << "one key a line";
  // Compares byte by byte, so capitals sort before small letters and an underscore falls between
  // the two.
  EXPECT_TRUE(std::is_sorted(lineKeys.begin(), lineKeys.end())) << "keys in order";

  // Every fixed key in the app's sources.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source / "app")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    for (const std::string& key : fixedKeysIn(readFile(entry.path())))
      if (!strings.contains(key))
        ADD_FAILURE() << "catalogue key \"" << key << "\" used in " << entry.path().lexically_relative(source)
                      << " is missing from resources/strings.json";
  }
}

}  // namespace
