// Requests of the web view against a small table of packed files: any request path answers one
// of the table's own keys or nothing.
#include "assets/asset_table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brotli_stream.h"
#include "fuzz_input.h"

namespace {

// Feeds each input to one small asset table as a request path and checks what comes back. The
// constructor compresses sample files, sorts their entries and builds the table over them; the
// entry point then looks the served key up among those same entries. Keys and streams sit behind
// unique_ptr because entries point into the streams, and a short string's bytes would move when a
// growing vector moved the string.
struct Table {
  std::vector<std::unique_ptr<std::string>> keys, streams;
  std::vector<vyt::EmbeddedAsset> entries;
  std::unique_ptr<vyt::AssetTable> table;

  Table() {
    // Sorted by key, as the packer writes them.
    add("/app.js", "console.log(1)");
    add("/docs/index.html", "<p>{{vyt_style_nonce}}</p>");
    add("/index.html", "<script nonce=\"{{vyt_script_nonce}}\"></script>");
    // The length is given because the last byte is zero, where a C string would end after two.
    add("/broken.css", std::string("\x1b\x03\x00", 3), false);  // a stream cut short
    add("/中文.txt", "文字");
    // Needed before the table is built: "/index.html" was added ahead of "/broken.css".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    table = std::make_unique<vyt::AssetTable>(entries, std::span<const vyt::HashSource>(),
                                              std::span<const vyt::PageHashes>(), "default-src 'self'",
                                              [n = std::uint64_t{0}]() mutable { return n++; });
  }
  void add(std::string key, std::string content, bool encode = true) {
    keys.push_back(std::make_unique<std::string>(std::move(key)));
    streams.push_back(std::make_unique<std::string>(encode ? vyt::fuzz::brotli_stream(content, 5) : content));
    entries.push_back({*keys.back(), reinterpret_cast<const unsigned char*>(streams.back()->data()), streams.back()->size()});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  // Built on the first input and kept, so the nonce counter runs on across inputs.
  static const Table t;
  const std::string_view request = text(data, size);
  (void)vyt::request_asset_path(request);
  const auto served = t.table->serve(request);
  if (!served) return 0;
  bool known = false;
  for (const auto& e : t.entries) known = known || e.key == served.value().key;
  require(known, "only the table's own keys are served");
  require(served.value().policy.has_value() == served.value().key.ends_with(".html"), "pages, and pages only, have a policy");
  return 0;
}
