// The cipher against the openssl command line, both ways, and the row keys.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_settings.h"
#include "modules/Cryption.h"
#include "platform/console.h"
#include "platform/digest.h"

using namespace vantor;
using platform::Value;

namespace {

// Runs a command with the given standard input; gives its standard output.
// The passphrase reaches openssl through the environment, never a command line.
std::string runWithInput(const std::string& cmd, const std::string& input, int* status) {
  auto dir = std::filesystem::temp_directory_path();
  auto in = dir / ("vantor-cipher-in-" + std::to_string(::getpid()));
  auto out = dir / ("vantor-cipher-out-" + std::to_string(::getpid()));
  { std::ofstream(in, std::ios::binary) << input; }
  *status = std::system((cmd + " < " + in.string() + " > " + out.string() + " 2>/dev/null").c_str());
  std::ifstream r(out, std::ios::binary);
  std::string result((std::istreambuf_iterator<char>(r)), std::istreambuf_iterator<char>());
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return result;
}

const char* kOpenssl = "openssl enc -aes-256-cbc -pbkdf2 -md sha256 -iter 10000 -a -A -pass env:VANTOR_TEST_PASS";

struct CipherCase {
  const char* name;
  std::string text;
};

class CipherCli : public ::testing::TestWithParam<CipherCase> {
 protected:
  void SetUp() override { setenv("VANTOR_TEST_PASS", build::appPassphrase, 1); }
};

}  // namespace

TEST_P(CipherCli, OursDecipheredByOpenssl) {
  const std::string& text = GetParam().text;
  std::string enc = Cryption::enCrypt(text);
  ASSERT_FALSE(enc.empty());
  EXPECT_EQ(enc.find('\n'), std::string::npos);
  int status = 0;
  std::string plain = runWithInput(std::string(kOpenssl) + " -d", enc + "\n", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(plain, text);
}

TEST_P(CipherCli, OpensslDecipheredByOurs) {
  const std::string& text = GetParam().text;
  int status = 0;
  std::string enc = runWithInput(kOpenssl, text, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Cryption::deCrypt(enc), text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CipherCli,
    ::testing::Values(CipherCase{"short", "a"}, CipherCase{"oneBlock", "0123456789abcdef"},
                      CipherCase{"deal", R"({"p1":["AH","KD"],"p2":["2C","7S"],"board":["TD","JD","QD","9C","3H"]})"},
                      CipherCase{"binaryAndUtf8", std::string("caf\xc3\xa9\n\t\x01 end", 12)},
                      CipherCase{"long", std::string(1000, 'x') + "tail"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cipher, FormatAndRoundTrip) {
  std::string enc = Cryption::enCrypt("hello");
  std::string raw;
  ASSERT_TRUE(Cryption::base64Decode(enc, raw));
  EXPECT_EQ(raw.substr(0, 8), "Salted__");
  EXPECT_EQ(raw.size(), 8u + 8u + 16u);
  // A fresh salt every time, and each still deciphers.
  std::string again = Cryption::enCrypt("hello");
  EXPECT_NE(enc, again);
  EXPECT_EQ(Cryption::deCrypt(again), "hello");
  // Another passphrase does not read it (the format has no check of its own,
  // so about one time in 256 the wrong key still ends in valid padding).
  EXPECT_NE(Cryption::deCryptWith(enc, "otherpass"), "hello");
  EXPECT_EQ(Cryption::deCryptWith(Cryption::enCryptWith("x", "otherpass"), "otherpass"), "x");
}

TEST(Cipher, EmptyAndJunkGiveEmpty) {
  EXPECT_EQ(Cryption::enCrypt(""), "");
  EXPECT_EQ(Cryption::deCrypt(""), "");
  std::string good = Cryption::enCrypt("some text here");
  std::string flipped = good;
  flipped[30] = flipped[30] == 'A' ? 'B' : 'A';
  for (const std::string& junk :
       {std::string("not base64 at all!"), std::string("QUJD"),  // Base64, but no salt header
        std::string("U2FsdGVkX18AAAAAAAAAAA=="),                  // header and salt, no body
        good.substr(0, good.size() - 4), std::string("=abc"), good + "A"}) {
    EXPECT_EQ(Cryption::deCrypt(junk), "") << junk;
  }
  // The format has no MAC: a changed byte usually breaks the padding (""), but
  // about one time in 256 the garbled block still ends in valid padding. Either
  // way the original text must not come back.
  EXPECT_NE(Cryption::deCrypt(flipped), "some text here") << flipped;
}

TEST(Cipher, Base64) {
  struct {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
               {std::string("\xff\x00\x10", 3), "/wAQ"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cryption::base64Encode(c.bytes), c.text);
    std::string back;
    EXPECT_TRUE(Cryption::base64Decode(c.text, back));
    EXPECT_EQ(back, c.bytes);
  }
  std::string out;
  EXPECT_TRUE(Cryption::base64Decode("Zm9v\nYmFy", out));  // line breaks of wrapped output
  EXPECT_EQ(out, "foobar");
  for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v*A==", "Zg==Zg=="}) EXPECT_FALSE(Cryption::base64Decode(bad, out)) << bad;
}

TEST(RowKeys, ActionKeyExample) {
  Value pot = Value::parse("[[10,0],[0,0],[0,0],[0,0]]");
  EXPECT_EQ(Cryption::getActionRowKey("t1", "g1", 2, Value(), 1000, 990, "", pot), "11e3c");
  // The same as stored text, with stacks read back as reals.
  EXPECT_EQ(Cryption::getActionRowKey("t1", "g1", 2, Value(), 1000.0, 990.0, "", "[[10,0],[0,0],[0,0],[0,0]]"),
            "11e3c");
  EXPECT_TRUE(Cryption::validateActionRowKey("11e3c", "t1", "g1", 2, Value(), 1000.0, 990, "", pot));
}

TEST(RowKeys, ActionKeyNoticesEveryChangedField) {
  Value base[] = {"t1", "g1", 2, Value(), 1000, 990, "", "[[10,0],[0,0],[0,0],[0,0]]"};
  Value changed[] = {"t2", "g2", 1, 20, 1010, 980, "Zm9v", "[[10,20],[0,0],[0,0],[0,0]]"};
  for (int i = 0; i < 8; ++i) {
    Value v[8];
    for (int j = 0; j < 8; ++j) v[j] = j == i ? changed[j] : base[j];
    EXPECT_FALSE(Cryption::validateActionRowKey("11e3c", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
        << "field " << i;
  }
  EXPECT_FALSE(Cryption::validateActionRowKey(Value(), base[0], base[1], base[2], base[3], base[4], base[5],
                                              base[6], base[7]));
}

TEST(RowKeys, TourneyAndGameKeys) {
  const std::string pass = build::appPassphrase;
  auto expect = [](const std::string& text) { return platform::md5Hex(text).substr(0, 5); };
  EXPECT_EQ(Cryption::getTourneyRowKey("t1", "PLAYER", 1374212129, 100, 3), expect(pass + "t1player1374212129100" "3"));
  EXPECT_EQ(Cryption::getTourneyRowKey("t1", "PLAYER", 1374212129, 100, 3),
            Cryption::getTourneyRowKey("t1", "player", 1374212129.0, 100.0, 3));
  // Absent winner is "", absent buy-in 0 for tourneys.
  EXPECT_EQ(Cryption::getTourneyRowKey("t1", Value(), 0, Value(), 5), Cryption::getTourneyRowKey("t1", "", 0, 0, 5));
  EXPECT_EQ(Cryption::getTourneyRowKey("t1", "", 12.5, 0, 5), expect(pass + "t112.505"));
  EXPECT_EQ(Cryption::getGameRowKey("g1", "Ace7", 50), expect(pass + "g1ace750"));
  EXPECT_EQ(Cryption::getGameRowKey("g1", "ACE7", 50), Cryption::getGameRowKey("g1", "ace7", 50));
  // Absent buy-in is "nil" for games.
  EXPECT_EQ(Cryption::getGameRowKey("g1", Value(), Value()), expect(pass + "g1nil"));
  EXPECT_NE(Cryption::getGameRowKey("g1", "", Value()), Cryption::getGameRowKey("g1", "", 0));
  // Only A to Z are lowered.
  EXPECT_EQ(Cryption::lowerAscii("AbZ_\xc3\x89"), "abz_\xc3\x89");
}

TEST(RowKeys, TracesNeverCarryThePassphrase) {
  auto& console = platform::console();
  console.reset();
  console.setCapturing(true);
  Cryption::debugKeys = true;
  Cryption::getTourneyRowKey("tid42", "Bob", 10, 50, 3);
  Cryption::getGameRowKey("gid42", "Bob", 50);
  Cryption::validateActionRowKey("zzzzz", "t1", "g1", 2, Value(), 1000, 990, "", "[]");
  Cryption::debugKeys = false;
  Cryption::getGameRowKey("untraced", "Bob", 50);
  auto lines = console.captured();
  console.reset();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].find("tid42") != std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].find("gid42") != std::string::npos) << lines[1];
  EXPECT_EQ(lines[3], "Action key WRONG");
  for (const auto& l : lines) EXPECT_EQ(l.find(build::appPassphrase), std::string::npos) << l;
}
