// The UTF-8 helpers over raw bytes.
#include "core/utf8.h"

#include <algorithm>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const std::string_view input = text(data, size);
  const bool valid = vyt::is_valid_utf8(input);
  const std::string lossy = vyt::utf8_lossy(input);
  require(vyt::is_valid_utf8(lossy), "the lossy text is valid UTF-8");
  if (valid) require(lossy == input, "valid UTF-8 passes unchanged");
  const std::u32string points = vyt::code_points(input);
  // Reading the raw bytes and reading the repaired text must agree, which also lets the last check
  // use points.size() as the length of the lossy text.
  require(points == vyt::code_points(lossy), "invalid sequences read as the U+FFFD they become");
  for (const char32_t c : points) require(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "code points are scalar values");
  // The input's own first byte picks a count from 0 to 15; empty input has no such byte, so it
  // asks for 0.
  const std::size_t count = size ? data[0] % 16 : 0;
  const std::string_view first = vyt::first_code_points(lossy, count);
  require(lossy.substr(0, first.size()) == first, "the first code points are a prefix");
  require(vyt::is_valid_utf8(first), "cutting never splits a character");
  // A text shorter than the count gives all it has: 3 points with a count of 9 must yield 3.
  require(vyt::code_points(first).size() == std::min(count, points.size()), "as many code points as asked");
  return 0;
}
