// Percent-decoding of request paths and addresses.
#include "core/percent.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const std::string_view input = text(data, size);
  const std::string decoded = vyt::percent_decode(input);
  require(decoded.size() <= input.size(), "decoding never lengthens a text");
  // An input with no % must come back byte for byte, so a decoder that also turned "+" into a
  // space would fail here.
  if (input.find('%') == std::string_view::npos) require(decoded == input, "a text without % stays as it is");
  return 0;
}
