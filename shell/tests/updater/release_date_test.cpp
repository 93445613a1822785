/*
 * Table-driven tests for reading an RFC 3339 timestamp into a ReleaseDate and for rendering such a
 * date as text. The first test sends valid text through parser and renderer in one go. The second
 * gives the renderer hand-built dates, mostly with years that the four-digit form cannot express,
 * and the third checks that bad text is refused with an error that quotes it. The tests share no
 * state, so their order does not matter.
 */
#include "updater/release_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyt::updater::parse_rfc3339;
using vyt::updater::ReleaseDate;
using vyt::updater::render_release_date;

TEST(ReleaseDate, ParsedTextRendersWithItsOwnOffset) {
  // The rendering drops the hour's leading zero and the fraction's trailing zeros but keeps at
  // least one fraction digit: 08:30:00 becomes 8:30:00.0. The offset gains seconds, and -00:00
  // comes out as +00:00:00.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2025-06-01T08:30:00Z", "2025-06-01 8:30:00.0 +00:00:00"},
      {"2024-12-31T23:05:09.25+08:00", "2024-12-31 23:05:09.25 +08:00:00"},
      {"2025-06-01T08:30:00.123Z", "2025-06-01 8:30:00.123 +00:00:00"},
      {"2025-06-01T08:30:00.000000001Z", "2025-06-01 8:30:00.000000001 +00:00:00"},
      {"2025-06-01T08:30:00.5Z", "2025-06-01 8:30:00.5 +00:00:00"},
      {"2025-06-01T08:30:00.1000000009Z", "2025-06-01 8:30:00.1 +00:00:00"},  // past nine digits: dropped
      {"2025-01-15T00:00:00-05:30", "2025-01-15 0:00:00.0 -05:30:00"},
      {"2025-01-15T12:00:00-00:00", "2025-01-15 12:00:00.0 +00:00:00"},
      {"2025-01-15t12:00:00z", "2025-01-15 12:00:00.0 +00:00:00"},
      {"2025-01-15 12:00:00+23:59", "2025-01-15 12:00:00.0 +23:59:00"},
      {"0000-01-01T00:00:00Z", "0000-01-01 0:00:00.0 +00:00:00"},
      {"0042-03-04T05:06:07Z", "0042-03-04 5:06:07.0 +00:00:00"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31 23:59:59.999999999 +00:00:00"},
      {"2024-02-29T10:00:00Z", "2024-02-29 10:00:00.0 +00:00:00"},
      {"2000-02-29T10:00:00Z", "2000-02-29 10:00:00.0 +00:00:00"},
  };
  for (const auto& [text, rendered] : cases) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(render_release_date(parsed.value()), rendered) << text;
  }
}

// RFC 3339 writes the year with exactly four digits, so years beyond 0-9999 never come from a
// manifest; the rendering still signs them.
TEST(ReleaseDate, YearsOutsideFourDigitsCarryASign) {
  // The fields run year, month, day, hour, minute, second, nanoseconds, offset in seconds. So 20
  // nanoseconds print as .00000002, and -3661 is -(3600 + 60 + 1), printed as -01:01:01.
  const std::vector<std::pair<ReleaseDate, std::string>> cases = {
      {{12345, 1, 2, 3, 4, 5, 0, 0}, "+12345-01-02 3:04:05.0 +00:00:00"},
      {{-1, 12, 31, 23, 59, 59, 0, 3600}, "-0001-12-31 23:59:59.0 +01:00:00"},
      {{-12345, 6, 7, 8, 9, 10, 20, -3661}, "-12345-06-07 8:09:10.00000002 -01:01:01"},
      {{10000, 1, 1, 0, 0, 0, 0, 0}, "+10000-01-01 0:00:00.0 +00:00:00"},
      {{9999, 1, 1, 0, 0, 0, 0, 59}, "9999-01-01 0:00:00.0 +00:00:59"},
  };
  for (const auto& [date, rendered] : cases) EXPECT_EQ(render_release_date(date), rendered);
}

TEST(ReleaseDate, RefusesWhatRfc3339DoesNotAllowOrWhatDoesNotExist) {
  // Leap years follow the Gregorian rule: 1900 is divisible by 100 but not by 400, so its 29
  // February is refused, while that of 2000 passes above. Second 60 is refused too, so a leap
  // second does not parse.
  for (const std::string bad : {
           "", "2025-06-01", "2025-06-01T08:30:00", "12345-01-01T00:00:00Z", "-001-01-01T00:00:00Z",
           "+2025-06-01T08:30:00Z", "25-06-01T08:30:00Z", "2025-6-01T08:30:00Z", "2025-06-01T8:30:00Z",
           "2025-06-01T08:30Z", "2025-06-01T08:30:00.Z", "2025-06-01T08:30:00,5Z", "2025-06-01T08:30:00+0800",
           "2025-06-01T08:30:00+08", "2025-06-01T08:30:00Z ", " 2025-06-01T08:30:00Z", "2025-06-01_08:30:00Z",
           "2025-13-01T00:00:00Z", "2025-00-01T00:00:00Z", "2025-06-31T00:00:00Z", "2025-02-29T00:00:00Z",
           "1900-02-29T00:00:00Z", "2025-06-00T00:00:00Z", "2025-06-01T24:00:00Z", "2025-06-01T23:60:00Z",
           "2025-06-01T23:59:60Z", "2025-06-01T00:00:00+24:00", "2025-06-01T00:00:00+01:60"}) {
    const auto parsed = parse_rfc3339(bad);
    ASSERT_FALSE(parsed.ok()) << "accepted \"" << bad << "\"";
    // With position 0, rfind can match only at the start, so this pins the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(parsed.error().rfind("invalid pub_date \"" + bad + "\": ", 0), 0u) << parsed.error();
  }
}

}  // namespace
