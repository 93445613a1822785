#pragma once
// The web application as the executable carries it: Brotli streams under their keys, served to the
// web view under the application's own origin.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/page_policy.h"
#include "assets/embedded_data.h"
#include "core/result.h"

namespace vyt {

struct ServedAsset {
  std::string key;                   // the key finally used, e.g. "/index.html" for a client route
  std::vector<std::uint8_t> bytes;   // decoded (with nonces filled in for a page)
  std::string content_type;
  std::optional<std::string> policy;  // Content-Security-Policy header; HTML pages only
};

class AssetTable {
 public:
  // `policy` is the configured content security policy that served pages extend.
  AssetTable(std::span<const EmbeddedAsset> entries, std::span<const HashSource> global_hashes,
             std::span<const PageHashes> page_hashes, std::string policy, NonceSource nonces = {});

  // The decoded bytes, or nothing when the key is absent or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }
  // The global script hashes followed by the page's own.
  std::vector<HashSource> script_hashes(std::string_view page_key) const;

  // Answers one request of the web view; `request_path` is the URL's path, without query or fragment.
  Result<ServedAsset> serve(std::string_view request_path) const;

 private:
  std::vector<EmbeddedAsset> entries_;  // sorted by key
  std::span<const HashSource> global_hashes_;
  std::span<const PageHashes> page_hashes_;
  std::string policy_;
  NonceSource nonces_;
};

// Request path → lookup path: one trailing and one leading "/" removed, percent-escapes decoded
// (invalid UTF-8 replaced), "" → "index.html".
std::string request_asset_path(std::string_view request_path);

// Decodes one complete Brotli stream; nothing when it is corrupt, truncated or followed by junk.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const unsigned char> stream);

}  // namespace vyt
