// The hub's filter of known message ids: it may say "maybe" wrongly, rarely,
// but never "no" for an id it was given.
#include <gtest/gtest.h>

#include <string>

#include "id_filter.h"

using vantor::server::IdFilter;

TEST(IdFilter, NeverForgetsAnIdAndRarelyClaimsAnUnknownOne) {
  IdFilter f(200000);
  for (int i = 0; i < 200000; ++i) f.add("t" + std::to_string(i % 997) + "g1-p" + std::to_string(i));
  for (int i = 0; i < 200000; ++i) ASSERT_TRUE(f.mayHave("t" + std::to_string(i % 997) + "g1-p" + std::to_string(i))) << i;
  int wrong = 0;
  for (int i = 0; i < 200000; ++i) wrong += f.mayHave("t" + std::to_string(i % 997) + "g1-q" + std::to_string(i)) ? 1 : 0;
  EXPECT_LT(wrong, 200000 / 200);  // below half a percent at the room it was made for
  EXPECT_FALSE(f.full());
}

TEST(IdFilter, SaysWhenItOutgrewItsRoomAndStartsEmptyWhenResized) {
  IdFilter f;
  std::size_t added = 0;
  while (!f.full() && added < (std::size_t{1} << 22)) f.add("id" + std::to_string(added++));
  ASSERT_TRUE(f.full());
  EXPECT_EQ(f.count(), added);
  f.resize(added * 4);
  EXPECT_FALSE(f.full());
  EXPECT_EQ(f.count(), 0u);
  EXPECT_FALSE(f.mayHave("id0"));
}
