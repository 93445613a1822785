/*
 * Fills the placeholders of an endpoint address in one pass from left to right. At each position
 * fill_endpoint asks placeholder_at whether one of the four names starts there; if so it appends
 * the value and skips the placeholder, otherwise it copies one character. Unknown or half-written
 * placeholders therefore stay in the address as they are.
 */
#include "updater/endpoint.h"

#include <utility>

#include "updater/release_target.h"

namespace vyt::updater {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `pattern` at `at`, its letters matched without regard to case (used for the hex digits only).
bool matches_folded(std::string_view s, std::size_t at, std::string_view pattern) {
  // Only `s` is folded, so `pattern` must already be in lower case. The length check also covers
  // an `at` past the end.
  if (at + pattern.size() > s.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (lower_ascii(s[at + i]) != pattern[i]) return false;
  }
  return true;
}

// The length of the placeholder for `name` at `at`, or 0.
std::size_t placeholder_at(std::string_view s, std::size_t at, std::string_view name) {
  // Both ends must use the same form: "{{arch}}" gives 2 + 4 + 2 = 8, "%7B%7Barch%7D%7D" gives 6 +
  // 4 + 6 = 16, and a mix of the two gives 0.
  for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"{{", "}}"}, {"%7b%7b", "%7d%7d"}}) {
    if (!matches_folded(s, at, open)) continue;
    const std::size_t name_at = at + open.size();
    // The name itself is compared with case, so "{{Arch}}" is no placeholder.
    if (s.substr(name_at, name.size()) != name) continue;
    if (matches_folded(s, name_at + name.size(), close)) return open.size() + name.size() + close.size();
  }
  return 0;
}

}  // namespace

EndpointValues this_build(std::string current_version, std::string_view bundle_type) {
  return {std::move(current_version), std::string(kTarget), std::string(kArch), std::string(bundle_type)};
}

std::string fill_endpoint(std::string_view address, const EndpointValues& values) {
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  std::string out;
  std::size_t i = 0;
  while (i < address.size()) {
    std::size_t taken = 0;
    for (const auto& [name, value] : names) {
      if ((taken = placeholder_at(address, i, name)) != 0) {
        out += *value;
        break;
      }
    }
    if (taken == 0) {
      out += address[i];
      taken = 1;
    }
    i += taken;
  }
  return out;
}

}  // namespace vyt::updater
