/*
 * Assembles the AppContext from the embedded data and stops at the first part that fails. The
 * configuration is parsed first because the icon check and the asset table's policy both depend on
 * it.
 */
#include "context/app_context.h"

namespace vyt {

std::span<const unsigned char> AppContext::icon(std::string_view name) const {
  const auto it = icons.find(name);
  return it == icons.end() ? std::span<const unsigned char>() : it->second;
}

Result<AppContext> produce_context(const EmbeddedData& data) {
  auto config = parse_app_config(data.config.app_config);
  if (!config) return Result<AppContext>::failure(config.error());
  auto permissions = PermissionSet::from_json(data.config.permissions);
  if (!permissions) return Result<AppContext>::failure(permissions.error());

  std::map<std::string, std::span<const unsigned char>, std::less<>> icons;
  // The spans point at the embedded bytes without copying them, so that data must outlive the
  // context; emplace keeps the first of two equal names.
  for (const EmbeddedFile& f : data.config.icons) icons.emplace(std::string(f.name), std::span<const unsigned char>(f.data, f.size));
  for (const std::string& name : {config.value().tray.icon, config.value().window_icon}) {
    if (!icons.count(name)) return Result<AppContext>::failure("icon not embedded: " + name);
  }

  // Built before the return below, which moves the configuration and its policy text away.
  AssetTable assets(data.web.assets, data.web.script_hashes, data.web.page_hashes,
                    config.value().content_security_policy);
  return AppContext{std::move(config).value(), std::move(assets), std::move(permissions).value(), std::move(icons)};
}

}  // namespace vyt
