#include "context/app_config.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "shipped_context.h"

namespace vyt {
namespace {

// The service origin the build was configured with, as the page's policy and the updater see it.
struct Api {
  std::string origin;
  std::string ws_origin;
};

Api test_api() {
  std::string base = VYT_TEST_API_BASE;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const bool tls = base.rfind("https://", 0) == 0;
  return {base, (tls ? "wss://" : "ws://") + base.substr(tls ? 8 : 7)};
}

const AppContext& context() { return test::shipped_context(); }

TEST(AppConfig, PackageIdentity) {
  const AppConfig& c = context().config;
  EXPECT_EQ(c.product_name, "岚序小助");
  EXPECT_EQ(c.product_name.size(), 12u);
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.parsed_version.major, 1u);
  EXPECT_EQ(c.parsed_version.minor, 0u);
  EXPECT_EQ(c.parsed_version.patch, 0u);
  EXPECT_EQ(c.identifier, "cn.zentravo.assistant");
  EXPECT_EQ(c.description, "岚序小助 - AI Agent Desktop Client");
  EXPECT_EQ(c.package_name, "quorvel-assistant");
  EXPECT_FALSE(c.authors.empty());
}

TEST(AppConfig, OriginAndDevelopmentServer) {
  const AppConfig& c = context().config;
  EXPECT_EQ(c.origin, "vytapp://app");
  EXPECT_EQ(c.origin_scheme, "vytapp");
  EXPECT_EQ(c.origin_host, "app");
  EXPECT_EQ(c.dev_server_address.scheme, "http");
  EXPECT_EQ(c.dev_server_address.host, "localhost");
  EXPECT_EQ(c.dev_server_address.port, 1420);
  EXPECT_EQ(c.dev_server_address.path, "/");
}

TEST(AppConfig, MainWindow) {
  const WindowConfig& w = context().config.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "岚序小助");
  EXPECT_EQ(w.width, 1000.0);
  EXPECT_EQ(w.height, 680.0);
  EXPECT_EQ(w.min_width, 360.0);
  EXPECT_EQ(w.min_height, 500.0);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_TRUE(w.drag_drop_enabled);
}

TEST(AppConfig, TrayIcon) {
  const TrayConfig& t = context().config.tray;
  EXPECT_EQ(t.id, "main-tray");
  EXPECT_EQ(t.icon, "icons/tray.png");
  EXPECT_EQ(t.tooltip, "岚序小助");
  EXPECT_TRUE(t.menu_on_left_click);
}

struct IconCase {
  const char* name;
  std::uint32_t size;
  friend void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }
};

class EmbeddedIcon : public ::testing::TestWithParam<IconCase> {};

// Width, height, bit depth 8 and colour type 6 (RGBA) from the PNG header.
TEST_P(EmbeddedIcon, IsAnRgbaPngOfItsSize) {
  const auto bytes = context().icon(GetParam().name);
  ASSERT_GE(bytes.size(), 33u) << GetParam().name;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 12, 4), "IHDR");
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), GetParam().size);
  EXPECT_EQ(be32(20), GetParam().size);
  EXPECT_EQ(bytes[24], 8);
  EXPECT_EQ(bytes[25], 6);
}

INSTANTIATE_TEST_SUITE_P(Icons, EmbeddedIcon,
                         ::testing::Values(IconCase{"icons/tray.png", 64}, IconCase{"icons/icon-32.png", 32},
                                           IconCase{"icons/icon-128.png", 128}, IconCase{"icons/icon-256.png", 256}));

TEST(AppConfig, WindowIconIsTheSmallBundleIcon) {
  EXPECT_EQ(context().config.window_icon, "icons/icon-32.png");
  EXPECT_EQ(context().config.bundle_icons,
            (std::vector<std::string>{"icons/icon-32.png", "icons/icon-128.png", "icons/icon-256.png"}));
  EXPECT_TRUE(context().icon("icons/missing.png").empty());
}

TEST(AppConfig, ContentSecurityPolicyIsTheConfiguredTable) {
  const Api api = test_api();
  const std::string stat = "https://static.zentravo.example";
  const std::string files = "https://files.localhost";
  const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"default-src", {"'self'"}},
      {"frame-src", {"'self'", "blob:"}},
      {"child-src", {"'self'", "blob:"}},
      {"connect-src", {api.ws_origin, api.origin, "ws://localhost:1420", "wss:", "ws:", "data:", "blob:", stat, "'self'"}},
      {"img-src", {"'self'", "asset:", files, api.origin, stat, "data:", "blob:"}},
      {"media-src", {"'self'", "blob:", "asset:", files, api.origin, stat}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'", "blob:", stat}},
      {"worker-src", {"'self'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'", stat}},
  };
  std::string expected;
  for (const auto& [directive, sources] : table) {
    if (!expected.empty()) expected += "; ";
    expected += directive;
    for (const auto& s : sources) expected += " " + s;
  }
  EXPECT_EQ(context().config.content_security_policy, expected);
}

TEST(AppConfig, UpdaterEndpointKeepsItsRequestPlaceholders) {
  const UpdaterConfig& u = context().config.updater;
  EXPECT_EQ(u.endpoints, std::vector<std::string>{test_api().origin + "/api/updates/{{target}}/{{current_version}}"});
  EXPECT_TRUE(u.active);
  EXPECT_FALSE(u.dialog);
}

std::string base64_decode(const std::string& text) {
  gsize len = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(bytes), len);
  g_free(bytes);
  return out;
}

TEST(AppConfig, UpdaterKeyIsAMinisignPublicKeyFile) {
  const std::string& pubkey = context().config.updater.pubkey;
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  const std::string comment = "untrusted comment: minisign public key ";
  ASSERT_EQ(file.rfind(comment, 0), 0u);
  const std::size_t nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  const std::string key_id_hex = file.substr(comment.size(), nl - comment.size());
  ASSERT_EQ(key_id_hex.size(), 16u);
  ASSERT_EQ(file.back(), '\n');
  const std::string key = base64_decode(file.substr(nl + 1, file.size() - nl - 2));
  ASSERT_EQ(key.size(), 42u);  // "Ed", 8-byte key id, 32-byte Ed25519 key
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment shows the key id as a little-endian number.
  std::string shown;
  char hex[3];
  for (int i = 9; i >= 2; --i) {
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(key[i]));
    shown += hex;
  }
  EXPECT_EQ(shown, key_id_hex);
}

struct VersionCase {
  const char* text;
  bool valid;
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class SemanticVersionParse : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemanticVersionParse, AcceptsExactlyTheGrammar) {
  EXPECT_EQ(parse_semantic_version(GetParam().text).ok(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SemanticVersionParse,
    ::testing::Values(VersionCase{"1.0.0", true}, VersionCase{"0.0.1", true}, VersionCase{"10.20.30", true},
                      VersionCase{"1.0.0-alpha", true}, VersionCase{"1.0.0-alpha.1", true},
                      VersionCase{"1.0.0-0.3.7", true}, VersionCase{"1.0.0+build.5", true},
                      VersionCase{"1.0.0-rc.1+b-7", true}, VersionCase{"1.0.0+001", true},
                      VersionCase{"1.0", false}, VersionCase{"1.0.0.0", false}, VersionCase{"01.0.0", false},
                      VersionCase{"1.00.0", false}, VersionCase{"1.0.0-", false}, VersionCase{"1.0.0-01", false},
                      VersionCase{"1.0.0-a..b", false}, VersionCase{"1.0.0+", false}, VersionCase{"v1.0.0", false},
                      VersionCase{"", false}, VersionCase{"1..0", false}, VersionCase{" 1.0.0", false},
                      VersionCase{"1.0.0_beta", false}, VersionCase{"99999999999999999999.0.0", false}));

TEST(SemanticVersionParse, KeepsPreReleaseAndBuild) {
  const auto v = parse_semantic_version("2.13.4-rc.1+sha.5114f85");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value().major, 2u);
  EXPECT_EQ(v.value().minor, 13u);
  EXPECT_EQ(v.value().patch, 4u);
  EXPECT_EQ(v.value().pre_release, "rc.1");
  EXPECT_EQ(v.value().build, "sha.5114f85");
}

struct AddressCase {
  const char* text;
  bool valid;
  std::uint16_t port;
  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ServerAddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressParse, AcceptsHttpAddresses) {
  const auto a = parse_server_address(GetParam().text);
  ASSERT_EQ(a.ok(), GetParam().valid) << GetParam().text;
  if (a) {
    EXPECT_EQ(a.value().port, GetParam().port);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServerAddressParse,
                         ::testing::Values(AddressCase{"http://localhost:1420/", true, 1420},
                                           AddressCase{"http://localhost", true, 80},
                                           AddressCase{"https://dev.example/app/", true, 443},
                                           AddressCase{"http://127.0.0.1:8080/x", true, 8080},
                                           AddressCase{"localhost:1420", false, 0},
                                           AddressCase{"ftp://localhost/", false, 0},
                                           AddressCase{"http://:1420/", false, 0},
                                           AddressCase{"http://localhost:0/", false, 0},
                                           AddressCase{"http://localhost:65536/", false, 0},
                                           AddressCase{"http://localhost:14x0/", false, 0},
                                           AddressCase{"http://local host/", false, 0}));

// The embedded configuration with one part changed (and no web build: this binary has none).
struct ChangedData {
  std::string config_text;
  EmbeddedData data{{}, embedded_config()};

  explicit ChangedData(const std::function<void(nlohmann::json&)>& change) {
    auto doc = nlohmann::json::parse(embedded_config().app_config);
    change(doc);
    config_text = doc.dump();
    data.config.app_config = config_text;
  }
};

struct BrokenCase {
  const char* name;
  std::function<void(nlohmann::json&)> change;
  const char* error_part;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class ProduceContextFails : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ProduceContextFails, WithAReason) {
  const ChangedData changed(GetParam().change);
  const auto produced = produce_context(changed.data);
  ASSERT_FALSE(produced.ok());
  EXPECT_NE(produced.error().find(GetParam().error_part), std::string::npos) << produced.error();
}

INSTANTIATE_TEST_SUITE_P(
    Broken, ProduceContextFails,
    ::testing::Values(
        BrokenCase{"version_not_semantic", [](nlohmann::json& c) { c["product"]["version"] = "1.0"; }, "semantic version"},
        BrokenCase{"version_not_text", [](nlohmann::json& c) { c["product"]["version"] = 1; }, "invalid configuration"},
        BrokenCase{"dev_server_without_scheme", [](nlohmann::json& c) { c["devServer"] = "localhost:1420"; },
                   "server address"},
        BrokenCase{"origin_without_host", [](nlohmann::json& c) { c["origin"] = "vytapp:"; }, "page origin"},
        BrokenCase{"window_missing", [](nlohmann::json& c) { c.erase("window"); }, "invalid configuration"},
        BrokenCase{"tray_icon_not_embedded", [](nlohmann::json& c) { c["tray"]["icon"] = "icons/none.png"; },
                   "icon not embedded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProduceContext, FailsOnABrokenPermissionSet) {
  EmbeddedData data{{}, embedded_config()};
  const std::string broken = "{\"allowed\": {\"plugin:fs|stat\": [{\"context\": \"local\", \"scope\": 9}]}}";
  data.config.permissions = broken;
  const auto produced = produce_context(data);
  ASSERT_FALSE(produced.ok());
  EXPECT_NE(produced.error().find("unknown scope 9"), std::string::npos) << produced.error();
  data.config.permissions = "not json";
  EXPECT_FALSE(produce_context(data).ok());
}

}  // namespace
}  // namespace vyt
