#pragma once
// Typed view of config/app.json as the build embedded it. Parsed once when the context is produced.
// It holds what the program reads, and app.json holds nothing else.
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
};

struct TrayConfig {
  std::string id;
  std::string icon;  // name of an embedded icon, e.g. "icons/tray.png"
  std::string tooltip;
};

// Where the program asks for updates and which key signs them; both are build settings.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order; may hold {{target}}, {{current_version}}, ...
  std::string pubkey;                  // Base64 of the signer's public key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemanticVersion parsed_version;
  std::string identifier;
  std::string description;  // the login-start entry's comment
  std::string origin;         // "vytapp://app": the pages' own origin
  std::string origin_scheme;  // "vytapp"
  std::string origin_host;    // "app"
  WindowConfig window;
  TrayConfig tray;
  std::string window_icon;
  std::vector<std::string> bundle_icons;
  std::string content_security_policy;  // one text, directives joined by "; "
  UpdaterConfig updater;  // without an `updater` section: no endpoints, so every check fails
};

// Longest window side taken from the configuration, in logical pixels (X11 sizes are 16-bit).
inline constexpr double kMaxWindowSide = 32767;

// Fails naming the field that is missing, of the wrong type or out of range; a window size
// must lie in (0, kMaxWindowSide], a minimum size in [0, kMaxWindowSide].
Result<AppConfig> parse_app_config(std::string_view json_text);
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace vyt
