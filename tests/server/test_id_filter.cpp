// The hub's filter of known message ids: it may say "maybe" wrongly, rarely,
// but never "no" for an id it was given, also after it grew.
#include <gtest/gtest.h>

#include <string>

#include "id_filter.h"

using vantor::server::IdFilter;

namespace {
std::string known(int i) { return "t" + std::to_string(i % 997) + "g1-p" + std::to_string(i); }
std::string unknown(int i) { return "t" + std::to_string(i % 997) + "g1-q" + std::to_string(i); }
}  // namespace

TEST(IdFilter, NeverForgetsAnIdAndRarelyClaimsAnUnknownOne) {
  IdFilter f(200000);
  for (int i = 0; i < 200000; ++i) f.add(known(i));
  for (int i = 0; i < 200000; ++i) ASSERT_TRUE(f.mayHave(known(i))) << i;
  int wrong = 0;
  for (int i = 0; i < 200000; ++i) wrong += f.mayHave(unknown(i)) ? 1 : 0;
  EXPECT_LT(wrong, 200000 / 200);  // below half a percent at the room it was made for
  EXPECT_EQ(f.layers(), 1u);
}

TEST(IdFilter, GrowsPastItsRoomKeepingEveryIdAndItsAccuracy) {
  IdFilter f;  // room for about a million
  const int n = 1200000;
  for (int i = 0; i < n; ++i) f.add(known(i));
  EXPECT_EQ(f.count(), static_cast<std::size_t>(n));
  EXPECT_EQ(f.layers(), 2u);
  for (int i = 0; i < n; i += 7) ASSERT_TRUE(f.mayHave(known(i))) << i;
  int wrong = 0;
  for (int i = 0; i < 200000; ++i) wrong += f.mayHave(unknown(i)) ? 1 : 0;
  EXPECT_LT(wrong, 200000 / 200);
  f.reset(0);
  EXPECT_EQ(f.count(), 0u);
  EXPECT_FALSE(f.mayHave(known(0)));
}
