/*
 * Answers the web view's requests from Brotli streams held in memory. A request path is
 * normalised, tried under several keys in turn, and the first stream that is found and decodes is
 * served with its media type. HTML pages also pass through the policy code, which fills in fresh
 * nonces and returns the header that matches them. The entries are sorted once on construction,
 * and every later lookup relies on that order.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <random>

#include "assets/content_type.h"
#include "core/percent.h"
#include "core/utf8.h"

namespace vyt {
namespace {

constexpr std::size_t kBufferSize = 4096;

std::uint64_t random_nonce() {
  std::random_device device;
  // Two 32-bit draws make one 64-bit number: the first fills the upper half, the second the lower.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t buffer[kBufferSize];
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    const std::size_t chunk = std::min(kBufferSize, stream.size() - offset);
    std::size_t avail_in = chunk;
    const std::uint8_t* next_in = stream.data() + offset;
    // One input chunk of at most 4096 bytes can expand to many buffers of output, so the buffer is
    // emptied and offered again until the decoder stops asking for room.
    do {
      std::size_t avail_out = kBufferSize;
      std::uint8_t* next_out = buffer;
      result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.insert(out.end(), buffer, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Only consumed input counts: if the decoder stops with 10 of 4096 bytes left, offset grows by
    // 4086, and the check after the loop sees the rest as trailing bytes.
    offset += chunk - avail_in;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Success has to be tested before the end of input, because a complete stream usually finishes
    // exactly there too.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (offset == stream.size()) return std::nullopt;  // the stream ends early
  }
  if (offset != stream.size()) return std::nullopt;  // bytes after the end of the stream
  return out;
}

std::string request_asset_path(std::string_view request_path) {
  // The trailing slash goes before decoding and the leading one after it, so "/a%2F" becomes "a/"
  // while "%2Fa" becomes "a".
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(request_path));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

// The entries are copied, but both hash spans keep pointing at the caller's arrays, which must
// outlive the table. An empty nonce source falls back to random_nonce.
AssetTable::AssetTable(std::span<const EmbeddedAsset> entries, std::span<const HashSource> global_hashes,
                       std::span<const PageHashes> page_hashes, std::string policy, NonceSource nonces)
    : entries_(entries.begin(), entries.end()),
      global_hashes_(global_hashes),
      page_hashes_(page_hashes),
      policy_(std::move(policy)),
      nonces_(nonces ? std::move(nonces) : NonceSource(random_nonce)) {
  // The binary search in get needs this order; the stable sort means that of two entries with the
  // same key the one given first is found.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; });
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const EmbeddedAsset& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decode(std::span<const unsigned char>(it->data, it->size));
}

std::vector<HashSource> AssetTable::script_hashes(std::string_view page_key) const {
  std::vector<HashSource> hashes(global_hashes_.begin(), global_hashes_.end());
  for (const PageHashes& page : page_hashes_) {
    if (page.page_key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

Result<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  const std::string path = request_asset_path(request_path);
  // The table holds nothing but its keys, so no spelling of a path can reach anything else.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  // For "/about" the keys are "/about", "/about.html", "/about/index.html" and then "/index.html",
  // so an unknown path gets the main page. A stream that fails to decode is passed over like an
  // absent key.
  for (const std::string& key : candidates) {
    std::optional<std::vector<std::uint8_t>> bytes = get(key);
    if (!bytes) continue;
    ServedAsset served{key, std::move(*bytes), std::string(content_type_for(key)), std::nullopt};
    if (ends_with(key, ".html")) {
      std::string page(served.bytes.begin(), served.bytes.end());
      // page_policy rewrites the page text, so the bytes are copied back afterwards; header and
      // page would otherwise carry different nonces. The hashes are looked up by the key found,
      // not by the path requested.
      served.policy = page_policy(policy_, script_hashes(key), page, nonces_);
      served.bytes.assign(page.begin(), page.end());
    }
    return served;
  }
  return Result<ServedAsset>::failure("asset not found: " + path);
}

}  // namespace vyt
