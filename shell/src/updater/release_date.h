#pragma once
// The publication time of a release: read from RFC 3339 with its offset kept, and written the way
// the update summary shows it ("2024-12-31 23:05:09.25 +08:00:00").
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vyt::updater {

struct ReleaseDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1-12
  unsigned day = 1;    // 1-31
  unsigned hour = 0;   // 0-23
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t nanosecond = 0;    // 0-999'999'999
  std::int32_t offset_seconds = 0; // east of UTC
};

// RFC 3339 date-time: four-digit year, 'T', 't' or a space between date and time, an optional
// fraction (digits past the ninth are dropped), 'Z'/'z' or a numeric offset. The calendar date
// must exist. A leap second (:60) is refused.
Result<ReleaseDate> parse_rfc3339(std::string_view text);

// "YYYY-MM-DD H:MM:SS.F +HH:MM:SS": year padded to four digits and signed outside 0-9999, hour
// without a leading zero, nanoseconds with trailing zeros stripped (at least one digit kept).
std::string render_release_date(const ReleaseDate& date);

}  // namespace vyt::updater
