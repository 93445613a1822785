// Versions as the release endpoint and the program write them.
#include "updater/version.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  // The first piece is read without a size check, so at least one must come back even for empty
  // input; the second is optional.
  const auto parts = pieces(text(data, size), '\n', 2);
  const auto a = vyt::updater::parse_version(parts[0]);
  if (!a) return 0;
  const auto again = vyt::updater::parse_version(a.value().to_string());
  require(again.ok(), "a version's text reads back");
  require(vyt::updater::compare(a.value(), again.value()) == 0, "a version's text reads back as the same version");
  require(again.value().to_string() == a.value().to_string(), "a version's text is stable");
  if (parts.size() == 2) {
    const auto b = vyt::updater::parse_version(parts[1]);
    // Zero on the left reverses an ordering: if b against a is less, 0 <=> less is greater, which
    // is what a against b has to give.
    if (b) require(vyt::updater::compare(a.value(), b.value()) == (0 <=> vyt::updater::compare(b.value(), a.value())),
                   "comparison is antisymmetric");
  }
  return 0;
}
