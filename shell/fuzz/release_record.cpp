// The release endpoint's answer, for this platform's key and for the top-level download.
#include "updater/manifest.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const std::string_view body = text(data, size);
  for (const std::string_view key : {"linux-x86_64", "linux-x86_64-deb"}) {
    const auto manifest = vyt::updater::parse_manifest(body, key);
    if (!manifest) continue;
    require(vyt::updater::is_download_url(manifest.value().url), "an accepted release downloads over http(s)");
    (void)manifest.value().version.to_string();
  }
  return 0;
}
