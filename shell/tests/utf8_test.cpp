/*
 * Checks how text that may hold broken UTF-8 is repaired, decoded and cut. The repair and the
 * decoder must agree on the replacement character, U+FFFD, and on how many of them a broken
 * sequence gives.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace vyt {
namespace {

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
  // GoogleTest finds this by argument lookup and prints the name, not the raw bytes, which may be
  // invalid.
  friend void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachInvalidSequenceOnce) {
  const LossyCase& c = GetParam();
  EXPECT_EQ(utf8_lossy(c.input), c.expected);
  // Ties the two functions together: a text is valid exactly when the repair leaves it unchanged.
  EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
  EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input)));
}

const std::string R = "\xEF\xBF\xBD";

// A sequence that starts well but breaks off, such as E5 B2, counts as one error. Bytes that can
// never start or continue a valid sequence are replaced one by one, so ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Lossy,
    ::testing::Values(LossyCase{"ascii", "abc", "abc"},
                      LossyCase{"chinese", "岚序", "岚序"},
                      LossyCase{"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      LossyCase{"lone_continuation", "a\x80z", "a" + R + "z"},
                      LossyCase{"lead_without_follower", "a\xE5z", "a" + R + "z"},
                      LossyCase{"truncated_three_byte_is_one_unit", "a\xE5\xB2z", "a" + R + "z"},
                      LossyCase{"truncated_at_end", "a\xE5\xB2", "a" + R},
                      LossyCase{"overlong", "\xC0\xAF", R + R},
                      LossyCase{"surrogate", "\xED\xA0\x80", R + R + R},
                      LossyCase{"above_max", "\xF4\x90\x80\x80", R + R + R + R},
                      LossyCase{"ff_byte", "\xFF", R}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePoints, DecodesEveryLengthAndReplacesWhatIsInvalid) {
  EXPECT_EQ(code_points("a\xC2\xA0\xE5\xB2\x9A\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xA0, 0x5C9A, 0x1F600}));
  EXPECT_EQ(code_points("a\xE5\xB2z\xFF"), (std::u32string{U'a', 0xFFFD, U'z', 0xFFFD}));
  // The explicit length is needed because the text would otherwise end at its leading zero byte.
  EXPECT_EQ(code_points(std::string("\0\x7F", 2)), (std::u32string{0, 0x7F}));
  EXPECT_TRUE(code_points("").empty());
}

TEST(FirstCodePoints, CountsCharactersNotBytes) {
  EXPECT_EQ(first_code_points("abcdef", 3), "abc");
  EXPECT_EQ(first_code_points("岚序小助", 2), "岚序");
  // The literal is split because the b would otherwise be read as part of the hex escape.
  EXPECT_EQ(first_code_points("a\xF0\x9F\x98\x80" "b", 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(first_code_points("ab", 10), "ab");
  EXPECT_EQ(first_code_points("", 10), "");
  EXPECT_EQ(first_code_points("abc", 0), "");
}

}  // namespace
}  // namespace vyt
