#pragma once
// The updater's two requests: the release manifest and the package download.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vyt {

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
};

class ReleaseHttp {
 public:
  virtual ~ReleaseHttp() = default;

  // GET with `Accept: application/json`, the whole body read. Fails only when no answer came (no
  // connection, a refused certificate, a time-out), with the network failure's text.
  virtual Result<HttpAnswer> get_manifest(const std::string& url) = 0;

  // GET with `Accept: application/octet-stream`. `on_chunk` gets every piece of the body as it
  // arrives, with the Content-Length text when the answer has one. A status outside 200-299
  // fails with the download-status text; a network failure or a stall with its own text.
  using ChunkHandler = std::function<void(std::span<const std::uint8_t> chunk, std::optional<std::string_view> length)>;
  virtual Status download(const std::string& url, const ChunkHandler& on_chunk) = 0;
};

}  // namespace vyt
