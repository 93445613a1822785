#pragma once
// Semantic versions (semver 2.0.0) as the release endpoint and the running program write them.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vyt::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::string build;                     // after '+', kept for display only

  // 1.0.1-rc.1+b7
  std::string to_string() const;
};

// Leading 'v' characters are skipped ("v1.0.1" is 1.0.1); anything else that is not strict
// semver 2.0.0 fails with a text naming the version.
Result<Version> parse_version(std::string_view text);

// Precedence: numbers, then a pre-release below its release, identifiers compared one by one
// (numeric ones as numbers and below alphanumeric ones, a longer list above its prefix). Build
// metadata does not count.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace vyt::updater
