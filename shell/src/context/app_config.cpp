#include "context/app_config.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace vyt {
namespace {

using nlohmann::json;

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading zeros when `numeric_rule`.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    if (id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) {
      return false;
    }
    if (numeric_rule && is_digits(id) && id.size() > 1 && id.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::uint64_t> version_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::string join_policy(const json& directives) {
  std::string out;
  for (const json& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.get<std::string>();
  }
  return out;
}

std::optional<double> optional_number(const json& obj, const char* key) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  return obj.at(key).get<double>();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto bad = [&] { return Result<SemanticVersion>::failure("invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::string_view core = text;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return bad();
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return bad();
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return bad();
    const auto n = version_number(core.substr(0, dot));
    if (!n) return bad();
    *parts[i] = *n;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return v;
}

Result<ServerAddress> parse_server_address(std::string_view text) {
  const auto bad = [&] { return Result<ServerAddress>::failure("invalid server address: " + std::string(text)); };
  ServerAddress a;
  std::string_view rest;
  if (text.substr(0, 7) == "http://") {
    a.scheme = "http";
    a.port = 80;
    rest = text.substr(7);
  } else if (text.substr(0, 8) == "https://") {
    a.scheme = "https";
    a.port = 443;
    rest = text.substr(8);
  } else {
    return bad();
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return bad();
    a.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  if (authority.empty() ||
      authority.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-.") !=
          std::string_view::npos) {
    return bad();
  }
  a.host = std::string(authority);
  return a;
}

Result<AppConfig> parse_app_config(std::string_view json_text) {
  const json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Result<AppConfig>::failure("configuration is not a JSON object");
  try {
    AppConfig c;
    const json& product = doc.at("product");
    c.product_name = product.at("name").get<std::string>();
    c.version = product.at("version").get<std::string>();
    c.identifier = product.at("identifier").get<std::string>();
    c.description = product.at("description").get<std::string>();
    c.package_name = product.at("packageName").get<std::string>();
    c.authors = product.value("authors", std::vector<std::string>{});

    auto version = parse_semantic_version(c.version);
    if (!version) return Result<AppConfig>::failure(version.error());
    c.parsed_version = std::move(version).value();

    c.dev_server = doc.at("devServer").get<std::string>();
    auto dev = parse_server_address(c.dev_server);
    if (!dev) return Result<AppConfig>::failure(dev.error());
    c.dev_server_address = std::move(dev).value();

    c.origin = doc.at("origin").get<std::string>();
    const std::size_t sep = c.origin.find("://");
    c.origin_scheme = c.origin.substr(0, sep);
    c.origin_host = sep == std::string::npos ? "" : c.origin.substr(sep + 3);
    if (sep == std::string::npos || c.origin_scheme.empty() || c.origin_host.empty() ||
        c.origin_host.find('/') != std::string::npos) {
      return Result<AppConfig>::failure("invalid page origin: " + c.origin);
    }

    const json& w = doc.at("window");
    c.window.label = w.at("label").get<std::string>();
    c.window.url = w.at("url").get<std::string>();
    c.window.title = w.at("title").get<std::string>();
    c.window.width = w.value("width", c.window.width);
    c.window.height = w.value("height", c.window.height);
    c.window.min_width = optional_number(w, "minWidth");
    c.window.min_height = optional_number(w, "minHeight");
    c.window.center = w.value("center", c.window.center);
    c.window.visible = w.value("visible", c.window.visible);
    c.window.resizable = w.value("resizable", c.window.resizable);
    c.window.decorations = w.value("decorations", c.window.decorations);
    c.window.zoom_hotkeys_enabled = w.value("zoomHotkeysEnabled", c.window.zoom_hotkeys_enabled);
    c.window.drag_drop_enabled = w.value("dragDropEnabled", c.window.drag_drop_enabled);

    const json& t = doc.at("tray");
    c.tray.id = t.at("id").get<std::string>();
    c.tray.icon = t.at("icon").get<std::string>();
    c.tray.tooltip = t.at("tooltip").get<std::string>();
    c.tray.menu_on_left_click = t.value("menuOnLeftClick", c.tray.menu_on_left_click);

    const json& icons = doc.at("icons");
    c.window_icon = icons.at("window").get<std::string>();
    c.bundle_icons = icons.value("bundle", std::vector<std::string>{});

    c.content_security_policy = join_policy(doc.at("contentSecurityPolicy"));

    const json& u = doc.at("updater");
    c.updater.endpoints = u.at("endpoints").get<std::vector<std::string>>();
    c.updater.pubkey = u.at("pubkey").get<std::string>();
    c.updater.active = u.value("active", false);
    c.updater.dialog = u.value("dialog", false);
    return c;
  } catch (const std::exception& e) {
    return Result<AppConfig>::failure(std::string("invalid configuration: ") + e.what());
  }
}

}  // namespace vyt
