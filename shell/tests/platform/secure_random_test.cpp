#include "platform/linux/secure_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

using vyt::linux_platform::secure_random;

TEST(SecureRandom, FillsTheWholeBufferWithFreshBytes) {
  // Large enough that one short read would leave a tail of zeros behind.
  std::vector<std::uint8_t> a(1 << 20, 0), b(1 << 20, 0);
  secure_random(a);
  secure_random(b);
  EXPECT_NE(a, b);
  // Every byte value turns up in a megabyte of random bytes, also at the very end.
  EXPECT_EQ(std::set<std::uint8_t>(a.begin(), a.end()).size(), 256u);
  EXPECT_FALSE(std::all_of(a.end() - 64, a.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST(SecureRandom, DrawsDifferEvenForSmallKeys) {
  std::set<std::array<std::uint8_t, 32>> seen;
  for (int i = 0; i < 100; ++i) {
    std::array<std::uint8_t, 32> key{};
    secure_random(key);
    EXPECT_TRUE(seen.insert(key).second);
  }
}

}  // namespace
