#pragma once
// What every fuzz target shares: the input as text, cut into pieces, and a check that stops the
// run with a message when a property the parsers promise does not hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vyt::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each `separator`, at most `limit` pieces (the last keeps the rest).
inline std::vector<std::string_view> pieces(std::string_view input, char separator, std::size_t limit) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < limit) {
    const std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + 1);
  }
  out.push_back(input);
  return out;
}

// A broken promise is a finding like a crash: libFuzzer keeps the input that caused it.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace vyt::fuzz
