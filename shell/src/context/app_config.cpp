/*
 * Turns the configuration text into an AppConfig: the JSON is parsed first, then Fields reads it
 * section by section and throws FieldError with the key's path at the first bad value.
 * parse_app_config catches what is thrown and returns it as a failed Result, so no partly filled
 * AppConfig gets out. The version text goes through parse_semantic_version, which reports by
 * Result instead of throwing.
 */
#include "context/app_config.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vyt {
namespace {

using nlohmann::json;

// The empty text does not count as digits, so version_number refuses the middle part of "1..2"
// without a test of its own.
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
    // A leading, trailing or doubled dot leaves an empty identifier: for "rc." start becomes 3,
    // the text's end, where substr gives "" and does not throw.
    if (id.empty()) return false;
    if (id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) {
      return false;
    }
    // With the rule on, "rc.01" is refused while "rc.0" and "rc.01a" pass; build text is checked
    // with it off, so "01" is fine there.
    if (numeric_rule && is_digits(id) && id.size() > 1 && id.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::uint64_t> version_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // A number too large for 64 bits sets ec, so it is refused and not wrapped or cut.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// A configuration field that is missing, of the wrong type or out of range.
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The fields of one object of the configuration, read by type; an error names the field by its
// path ("window.width").
class Fields {
 public:
  Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw FieldError(where_ + " is not an object");
  }

  Fields object(const char* key) const { return Fields(at(key), name(key)); }

  std::string text(const char* key) const { return text_value(at(key), name(key)); }
  std::vector<std::string> texts(const char* key) const { return text_list(at(key), name(key)); }
  std::vector<std::string> texts_or_none(const char* key) const {
    return present(key) ? text_list(object_.at(key), name(key)) : std::vector<std::string>{};
  }
  bool has(const char* key) const { return present(key); }
  bool flag_or(const char* key, bool fallback) const {
    if (!present(key)) return fallback;
    if (!object_.at(key).is_boolean()) throw FieldError(name(key) + " is not true or false");
    return object_.at(key).get<bool>();
  }
  // A window side in logical pixels: above 0 (or 0 itself where `zero_allowed`), at most kMaxWindowSide.
  std::optional<double> window_side(const char* key, bool zero_allowed) const {
    if (!present(key)) return std::nullopt;
    const json& v = object_.at(key);
    if (!v.is_number()) throw FieldError(name(key) + " is not a number");
    const double n = v.get<double>();
    // The tests are negated comparisons, so a NaN, which compares false with everything, would be
    // refused as well.
    if (!(zero_allowed ? n >= 0 : n > 0) || !(n <= kMaxWindowSide)) {
      throw FieldError("window size out of range: " + name(key) + " = " + v.dump());
    }
    return n;
  }

 private:
  // An explicit null counts as absent: optional fields then take their fallback, and required ones
  // are reported as missing.
  bool present(const char* key) const { return object_.contains(key) && !object_.at(key).is_null(); }
  const json& at(const char* key) const {
    if (!present(key)) throw FieldError(name(key) + " is missing");
    return object_.at(key);
  }
  // The root's path is empty, so its keys are named "origin" and not ".origin".
  std::string name(const char* key) const { return where_.empty() ? key : where_ + "." + key; }

  static std::string text_value(const json& v, const std::string& name) {
    if (!v.is_string()) throw FieldError(name + " is not a text");
    return v.get<std::string>();
  }
  static std::vector<std::string> text_list(const json& v, const std::string& name) {
    if (!v.is_array()) throw FieldError(name + " is not a list");
    std::vector<std::string> out;
    // The index goes into the name, so a number in second place is reported as
    // "updater.endpoints[1] is not a text".
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(text_value(v[i], name + "[" + std::to_string(i) + "]"));
    return out;
  }

  // Refers into the parsed document without copying, nested sections included, so that document
  // must outlive every Fields made from it.
  const json& object_;
  std::string where_;
};

std::string join_policy(const std::vector<std::string>& directives) {
  std::string out;
  for (const std::string& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto bad = [&] { return Result<SemanticVersion>::failure("invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off before the search for "-", since it may hold dashes itself:
  // "1.2.3+a-b" has build "a-b" and no pre-release.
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

Result<AppConfig> parse_app_config(std::string_view json_text) {
  // The last argument turns parse exceptions off; malformed text gives a discarded value, which
  // the next line tests, as this call stands outside the try.
  const json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Result<AppConfig>::failure("configuration is not a JSON object");
  try {
    const Fields root(doc, "");
    AppConfig c;
    const Fields product = root.object("product");
    c.product_name = product.text("name");
    c.version = product.text("version");
    c.identifier = product.text("identifier");
    c.description = product.text("description");

    auto version = parse_semantic_version(c.version);
    if (!version) return Result<AppConfig>::failure(version.error());
    c.parsed_version = std::move(version).value();

    c.origin = root.text("origin");
    const std::size_t sep = c.origin.find("://");
    c.origin_scheme = c.origin.substr(0, sep);
    c.origin_host = sep == std::string::npos ? "" : c.origin.substr(sep + 3);
    // A slash in the host is refused, so an origin with a path or even a trailing slash fails.
    if (sep == std::string::npos || c.origin_scheme.empty() || c.origin_host.empty() ||
        c.origin_host.find('/') != std::string::npos) {
      return Result<AppConfig>::failure("invalid page origin: " + c.origin);
    }

    const Fields w = root.object("window");
    c.window.label = w.text("label");
    c.window.url = w.text("url");
    c.window.title = w.text("title");
    // The fallback is the member's own default, so WindowConfig stays the one place where default
    // sizes are set.
    c.window.width = w.window_side("width", false).value_or(c.window.width);
    c.window.height = w.window_side("height", false).value_or(c.window.height);
    // A minimum has no fallback: a missing one stays empty, which differs from a given 0.
    c.window.min_width = w.window_side("minWidth", true);
    c.window.min_height = w.window_side("minHeight", true);
    c.window.center = w.flag_or("center", c.window.center);
    c.window.visible = w.flag_or("visible", c.window.visible);
    c.window.resizable = w.flag_or("resizable", c.window.resizable);
    c.window.decorations = w.flag_or("decorations", c.window.decorations);

    const Fields t = root.object("tray");
    c.tray.id = t.text("id");
    c.tray.icon = t.text("icon");
    c.tray.tooltip = t.text("tooltip");

    const Fields icons = root.object("icons");
    c.window_icon = icons.text("window");
    c.bundle_icons = icons.texts_or_none("bundle");

    c.content_security_policy = join_policy(root.texts("contentSecurityPolicy"));

    // `active` and `dialog` are accepted and not read: the page and the tray decide when to ask.
    if (root.has("updater")) {
      // The section may be left out, but once it is there both of its fields are required.
      const Fields u = root.object("updater");
      c.updater.endpoints = u.texts("endpoints");
      c.updater.pubkey = u.text("pubkey");
    }
    return c;
  } catch (const std::exception& e) {
    // Catching std::exception takes in the JSON library's own errors besides FieldError.
    return Result<AppConfig>::failure(std::string("invalid configuration: ") + e.what());
  }
}

}  // namespace vyt
