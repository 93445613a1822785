#pragma once
// Everything the shell needs from the build, assembled once at start-up.
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "bridge/permissions.h"
#include "context/app_config.h"
#include "assets/embedded_data.h"
#include "core/result.h"

namespace vyt {

struct AppContext {
  AppConfig config;
  AssetTable assets;
  PermissionSet permissions;
  std::map<std::string, std::span<const unsigned char>, std::less<>> icons;  // PNG bytes by "icons/<file>"

  std::span<const unsigned char> icon(std::string_view name) const;  // empty when absent
};

// Pure: reads only the embedded data and allocates; the caller picks the thread (start-up runs it on
// one with an 8 MiB stack). Fails when the configuration or the permission set does not parse, the
// version is not a semantic version, or the tray or window icon the configuration names is missing.
Result<AppContext> produce_context(const EmbeddedData& data);

}  // namespace vyt
