#pragma once
// The summary of an offered update that the page and the tray flow see.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/manifest.h"
#include "updater/version.h"

namespace vyt::updater {

struct UpdateInfo {
  std::string version;              // the offered version, without leading 'v'
  std::optional<std::string> body;  // release notes
  std::optional<std::string> date;  // rendered publication time
};

// Whether the manifest offers something newer than the running version.
bool offers_update(const ReleaseManifest& manifest, const Version& running);

UpdateInfo update_info_from(const ReleaseManifest& manifest);

// {"body":…,"date":…,"version":…}, absent values as null.
nlohmann::json to_json(const UpdateInfo& info);

}  // namespace vyt::updater
