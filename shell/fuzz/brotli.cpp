// The decoder of the packed web build's Brotli streams: any bytes, and the stream of the input.
#include "assets/asset_table.h"

#include <algorithm>

#include "brotli_stream.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  (void)vyt::brotli_decode(std::span(data, size));
  const std::string stream = brotli_stream(text(data, size), 1);
  require(!stream.empty(), "the encoder takes any input");
  const auto decoded = vyt::brotli_decode(std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size()));
  require(decoded && std::equal(decoded->begin(), decoded->end(), data, data + size) && decoded->size() == size,
          "a stream decodes to what was encoded");
  // The same stream cut short or followed by junk is refused.
  if (stream.size() > 1) {
    require(!vyt::brotli_decode(std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size() - 1)),
            "a truncated stream is refused");
  }
  const std::string junk = stream + "x";
  require(!vyt::brotli_decode(std::span(reinterpret_cast<const unsigned char*>(junk.data()), junk.size())),
          "a stream followed by junk is refused");
  return 0;
}
