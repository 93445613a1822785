/*
 * Checks that percent decoding turns "%" and two hex digits of either case into one byte and
 * leaves an incomplete or invalid sequence alone, so "%41%" gives "A%".
 */
#include "core/percent.h"

#include <gtest/gtest.h>

namespace vyt {
namespace {

TEST(PercentDecode, DecodesPairsOfHexDigitsAndKeepsEveryOtherPercent) {
  const struct {
    const char* input;
    std::string expected;
  } cases[] = {
      {"a%20b", "a b"},
      {"%E4%BD%A0", "\xE4\xBD\xA0"},
      {"%e4%bd%a0", "\xE4\xBD\xA0"},
      {"%2561", "%61"},  // one pass only
      {"100%", "100%"},
      {"%4", "%4"},
      {"%G1", "%G1"},
      {"%41%", "A%"},
      {"%00x", std::string("\0x", 2)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vyt
