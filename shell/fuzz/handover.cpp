// The line a second launch hands the running instance over its socket.
#include "instance/handover.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  if (size > vyt::kMaxHandoverLine) return 0;  // the instance stops reading there
  const auto handover = vyt::decode_handover(text(data, size));
  if (!handover) return 0;
  const std::string line = vyt::encode_handover(handover.value());
  require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1, "a hand-over is one line");
  const auto again = vyt::decode_handover(line);
  require(again.ok(), "an encoded hand-over reads back");
  require(again.value().cwd == handover.value().cwd && again.value().args == handover.value().args,
          "an encoded hand-over reads back the same");
  return 0;
}
