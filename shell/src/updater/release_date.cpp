/*
 * Reads an RFC 3339 timestamp into a ReleaseDate and writes one back as display text. Parsing
 * moves a Reader from left to right through date, separator, time, optional fraction and offset,
 * and checks each group's ranges before going on. The fields stay in the written local time with
 * the offset beside them; nothing is converted to UTC, so rendering shows the same clock time that
 * was read.
 */
#include "updater/release_date.h"

#include <cstdio>
#include <cstdlib>

namespace vyt::updater {
namespace {

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1-12, as it indexes the table. February has 29 days in 2024 and 2000, but 28 in
// 1900.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A cursor over the text. A read that fails leaves the position and the output untouched, so an
// alternative can be tried at the same place.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool digits(std::size_t n, unsigned& out) {
    if (pos_ + n > s_.size()) return false;
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += n;
    out = v;
    return true;
  }
  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool one_of(std::string_view set, char& got) {
    if (pos_ < s_.size() && set.find(s_[pos_]) != std::string_view::npos) {
      got = s_[pos_++];
      return true;
    }
    return false;
  }
  bool at_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  bool done() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

Result<ReleaseDate> invalid(std::string_view text, const char* why) {
  return Result<ReleaseDate>::failure("invalid pub_date \"" + std::string(text) + "\": " + why);
}

}  // namespace

Result<ReleaseDate> parse_rfc3339(std::string_view text) {
  Reader r(text);
  ReleaseDate d;
  unsigned year = 0;
  char sep = 0;
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, d.month) || !r.literal('-') || !r.digits(2, d.day)) {
    return invalid(text, "expected a date YYYY-MM-DD");
  }
  d.year = year;
  // The order matters: the month's range is tested first, and short-circuiting keeps a month of 0
  // or 13 from reaching the table in days_in_month.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) {
    return invalid(text, "no such day");
  }
  if (!r.one_of("Tt ", sep)) return invalid(text, "expected 'T' between date and time");
  if (!r.digits(2, d.hour) || !r.literal(':') || !r.digits(2, d.minute) || !r.literal(':') ||
      !r.digits(2, d.second)) {
    return invalid(text, "expected a time HH:MM:SS");
  }
  // Tested ahead of the general range check, which would otherwise report :60 as no such time of
  // day.
  if (d.second == 60) return invalid(text, "leap seconds are not supported");
  if (d.hour > 23 || d.minute > 59 || d.second > 59) return invalid(text, "no such time of day");
  if (r.literal('.')) {
    if (!r.at_digit()) return invalid(text, "expected digits after '.'");
    // Weight of the first fraction digit in nanoseconds. ".25" adds 2 * 100,000,000 and 5 *
    // 10,000,000, giving 250,000,000.
    std::uint32_t scale = 100'000'000;
    while (r.at_digit()) {
      unsigned digit = 0;
      r.digits(1, digit);
      d.nanosecond += digit * scale;  // past the ninth digit scale is 0: dropped
      scale /= 10;
    }
  }
  char zone = 0;
  if (r.one_of("Zz", zone)) {
    d.offset_seconds = 0;
  } else if (r.one_of("+-", zone)) {
    unsigned oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om) || oh > 23 || om > 59) {
      return invalid(text, "bad offset, expected +HH:MM or -HH:MM");
    }
    // "+08:00" becomes 28800 and "-05:30" becomes -19800; the sign covers hours and minutes
    // together.
    const auto magnitude = static_cast<std::int32_t>(oh * 3600 + om * 60);
    d.offset_seconds = zone == '-' ? -magnitude : magnitude;
  } else {
    return invalid(text, "expected an offset ('Z' or +HH:MM)");
  }
  if (!r.done()) return invalid(text, "unexpected text after the offset");
  return d;
}

std::string render_release_date(const ReleaseDate& d) {
  char buf[160];
  std::string out;
  // Negates in unsigned arithmetic, because the smallest 64-bit year has no positive signed
  // counterpart and negating it directly would overflow.
  const std::uint64_t abs_year = d.year < 0 ? 0 - static_cast<std::uint64_t>(d.year) : static_cast<std::uint64_t>(d.year);
  if (d.year < 0) {
    out += '-';
  } else if (d.year > 9999) {
    out += '+';
  }
  std::snprintf(buf, sizeof buf, "%04llu-%02u-%02u %u:%02u:%02u.", static_cast<unsigned long long>(abs_year), d.month,
                d.day, d.hour, d.minute, d.second);
  out += buf;

  // Nine padded digits keep the place value: 250,000,000 ends as "25", 50,000,000 as "05", and 0
  // as a single "0".
  std::snprintf(buf, sizeof buf, "%09u", static_cast<unsigned>(d.nanosecond));
  std::string fraction(buf);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  out += fraction;

  const std::int32_t off = d.offset_seconds;
  // Splits the magnitude, not the signed value, so the sign is printed once: -19800 gives
  // "-05:30:00".
  const unsigned mag = static_cast<unsigned>(off < 0 ? -static_cast<std::int64_t>(off) : off);
  std::snprintf(buf, sizeof buf, " %c%02u:%02u:%02u", off < 0 ? '-' : '+', mag / 3600, mag / 60 % 60, mag % 60);
  out += buf;
  return out;
}

}  // namespace vyt::updater
