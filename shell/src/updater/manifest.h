#pragma once
// The release endpoint's answer: the offered version and this platform's download.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "updater/release_date.h"
#include "updater/version.h"

namespace vyt::updater {

struct ReleaseManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> pub_date;
  std::string url;        // http or https
  std::string signature;  // Base64 of the signature file, checked when the package is verified
};

// Reads the JSON body: `version` (required), `notes` and `pub_date` (optional, null as absent) and
// the download, from `platforms[platform_key]` when `platforms` is there, else from the top-level
// `url` and `signature`.
Result<ReleaseManifest> parse_manifest(std::string_view body, std::string_view platform_key);

// Whether the address is an absolute http or https URL with a host.
bool is_download_url(std::string_view url);

}  // namespace vyt::updater
