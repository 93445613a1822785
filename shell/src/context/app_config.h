#pragma once
// Typed view of config/app.json as the build embedded it. Parsed once when the context is produced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vyt {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"
};

// An http(s) address such as the development server's "http://localhost:1420/".
struct ServerAddress {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the asset table
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
};

struct TrayConfig {
  std::string id;
  std::string icon;  // name of an embedded icon, e.g. "icons/tray.png"
  std::string tooltip;
  bool menu_on_left_click = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // still holding {{target}} and {{current_version}}
  std::string pubkey;                  // Base64 of a minisign public key file
  bool active = false;
  bool dialog = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemanticVersion parsed_version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
  std::string dev_server;
  ServerAddress dev_server_address;
  std::string origin;         // "vytapp://app": the pages' own origin
  std::string origin_scheme;  // "vytapp"
  std::string origin_host;    // "app"
  WindowConfig window;
  TrayConfig tray;
  std::string window_icon;
  std::vector<std::string> bundle_icons;
  std::string content_security_policy;  // one text, directives joined by "; "
  UpdaterConfig updater;
};

Result<AppConfig> parse_app_config(std::string_view json_text);
Result<SemanticVersion> parse_semantic_version(std::string_view text);
Result<ServerAddress> parse_server_address(std::string_view text);

}  // namespace vyt
