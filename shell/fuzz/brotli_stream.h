#pragma once
// One Brotli stream of the given bytes, as the packer makes them (22-bit window).
#include <brotli/encode.h>

#include <string>
#include <string_view>

namespace vyt::fuzz {

inline std::string brotli_stream(std::string_view input, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 16;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace vyt::fuzz
