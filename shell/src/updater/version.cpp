/*
 * Parses, prints and orders semantic versions. `parse_version` cuts the text into views of the
 * numbers, pre-release and build, checks each part and copies it into a `Version`. `compare`
 * relies on those checks: it orders numeric identifiers by their length, which holds only without
 * leading zeros.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace vyt::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Keeps empty parts, which the callers need to refuse stray separators: "1..0" gives "1", "" and
// "0", and an empty text gives one empty part. The parts are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A numeric part: digits only, no leading zero, fits 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  // The empty test is needed because `all_digits` is true for an empty text. "0" passes, "01" does
  // not.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // A number above 64 bits sets `ec`, so it is refused rather than wrapped.
  return ec == std::errc() && end == s.data() + s.size();
}

Result<Version> invalid_version(std::string_view text, const char* why) {
  return Result<Version>::failure("invalid version \"" + std::string(text) + "\": " + why);
}

// Works on the text because pre-release numbers have no size limit. "9" against "10" is decided by
// length, where plain text order would put "9" last.
int compare_numeric_text(std::string_view a, std::string_view b) {
  // Both without leading zeros: the longer one is greater, equal lengths compare as text.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) s += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

Result<Version> parse_version(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  if (s.empty()) return invalid_version(text, "it is empty");

  Version v;
  std::string_view core = s;
  std::string_view pre, build;
  // The flags tell "1.0.0-" from "1.0.0": both leave `pre` empty, but only the first must fail.
  bool has_pre = false, has_build = false;
  // The build is cut off before looking for '-', since it may contain hyphens itself: "1.0.0+b-7"
  // has the build "b-7" and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  const auto numbers = split(core, '.');
  if (numbers.size() != 3) return invalid_version(text, "expected major.minor.patch");
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!parse_number(numbers[i], *fields[i])) {
      return invalid_version(text, "major, minor and patch must be numbers without leading zeros");
    }
  }
  if (has_pre) {
    for (std::string_view id : split(pre, '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) {
        return invalid_version(text, "bad pre-release identifier");
      }
      // Only all-digit identifiers are held to this, so "0a" passes. Build identifiers have no
      // such rule, and "+001" is valid.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') {
        return invalid_version(text, "numeric pre-release identifiers must not have leading zeros");
      }
      v.pre_release.emplace_back(id);
    }
  }
  if (has_build) {
    for (std::string_view id : split(build, '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) {
        return invalid_version(text, "bad build metadata");
      }
    }
    v.build = std::string(build);
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release is above every pre-release of it.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // true orders above false, so the side without a pre-release is greater; two releases come out
    // equal.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    int c;
    if (xn && yn) {
      c = compare_numeric_text(x, y);
    } else if (xn != yn) {
      c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else {
      c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);  // ASCII order
    }
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Reached when the shared identifiers are equal: "rc" is below "rc.1" because 1 < 2.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vyt::updater
