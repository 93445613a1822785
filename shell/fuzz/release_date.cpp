// Publication dates of releases (RFC 3339).
#include "updater/release_date.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const auto date = vyt::updater::parse_rfc3339(text(data, size));
  if (!date) return 0;
  const auto& d = date.value();
  require(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31, "the date is a calendar date");
  // RFC 3339 allows a leap second written as :60, yet no date the parser accepts may carry one
  // here.
  require(d.hour <= 23 && d.minute <= 59 && d.second <= 59, "the time is a time of day");
  require(d.nanosecond <= 999'999'999, "the fraction is below a second");
  // Both bounds are exclusive: an offset of +23:59 is 86340 seconds and passes, while +24:00 is
  // 86400 and fails.
  require(d.offset_seconds > -86400 && d.offset_seconds < 86400, "the offset is below a day");
  require(!vyt::updater::render_release_date(d).empty(), "a date is shown");
  return 0;
}
