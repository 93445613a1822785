/*
 * Tests reading the application configuration, first from a small fixture and then from the data
 * embedded in this build. Most failure tests are tables: each case changes one part of a valid
 * document and names a piece of the expected error. The embedded data goes through
 * `produce_context`, which also reads the permission set and looks up the icons, so those tests
 * cover how the parts fit together.
 */
#include "context/app_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using nlohmann::json;

// A small configuration of its own, with values unlike the shipped ones, so that a field read
// from the wrong place or not at all shows.
json fixture() {
  // Each call parses a new document, so a test may change its copy without affecting another. The
  // width has a fraction and the height does not, so both kinds of JSON number are read. The
  // sections left out, such as the updater's, are thereby shown to be optional.
  return json::parse(R"({
    "product": {"name": "测试程序", "version": "2.3.4-rc.1", "identifier": "org.example.fixture",
                "description": "fixture program"},
    "origin": "fixapp://host",
    "window": {"label": "primary", "url": "start.html", "title": "窗口", "width": 640.5, "height": 480,
               "minWidth": 200, "minHeight": 150, "center": true, "visible": false, "resizable": false,
               "decorations": false},
    "tray": {"id": "fixture-tray", "icon": "icons/t.png", "tooltip": "提示"},
    "icons": {"window": "icons/w.png", "bundle": ["icons/w.png", "icons/big.png"]},
    "contentSecurityPolicy": ["default-src 'self'", "img-src data:"]
  })");
}

// Goes back through text, so the tests enter the parser the same way as a real configuration does.
Result<AppConfig> parse(const json& doc) { return parse_app_config(doc.dump()); }

TEST(AppConfig, ReadsEveryFieldOfTheFixture) {
  const auto parsed = parse(fixture());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const AppConfig& c = parsed.value();
  EXPECT_EQ(c.product_name, "测试程序");
  EXPECT_EQ(c.version, "2.3.4-rc.1");
  EXPECT_EQ(c.parsed_version.major, 2u);
  EXPECT_EQ(c.parsed_version.minor, 3u);
  EXPECT_EQ(c.parsed_version.patch, 4u);
  // The configuration's version keeps its pre-release as one text, dots included, unlike the
  // updater's `Version`, which holds a list of identifiers.
  EXPECT_EQ(c.parsed_version.pre_release, "rc.1");
  EXPECT_EQ(c.identifier, "org.example.fixture");
  EXPECT_EQ(c.description, "fixture program");
  EXPECT_EQ(c.origin, "fixapp://host");
  // The origin is also split at "://", so scheme and host must agree with the full text above.
  EXPECT_EQ(c.origin_scheme, "fixapp");
  EXPECT_EQ(c.origin_host, "host");

  const WindowConfig& w = c.window;
  EXPECT_EQ(w.label, "primary");
  EXPECT_EQ(w.url, "start.html");
  EXPECT_EQ(w.title, "窗口");
  EXPECT_EQ(w.width, 640.5);
  EXPECT_EQ(w.height, 480.0);
  EXPECT_EQ(w.min_width, 200.0);
  EXPECT_EQ(w.min_height, 150.0);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.decorations);

  EXPECT_EQ(c.tray.id, "fixture-tray");
  EXPECT_EQ(c.tray.icon, "icons/t.png");
  EXPECT_EQ(c.tray.tooltip, "提示");
  EXPECT_EQ(c.window_icon, "icons/w.png");
  // The extra parentheses keep the macro from taking the comma inside the braces as an argument
  // separator.
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/w.png", "icons/big.png"}));
  // The policy is a list in the document and one text here, its entries joined by "; ".
  EXPECT_EQ(c.content_security_policy, "default-src 'self'; img-src data:");
}

// Covers both ways a field can be absent: the key is missing, or it is present with a null value.
TEST(AppConfig, AbsentOptionalFieldsTakeTheirDefaults) {
  json doc = fixture();
  for (const char* key : {"width", "height", "minWidth", "minHeight", "center", "visible", "resizable", "decorations"}) {
    doc["window"].erase(key);
  }
  doc["icons"].erase("bundle");
  // Puts back the key erased above, now as null. It must read like the erased minWidth, with no
  // value, and not fail as a wrong type.
  doc["window"]["minHeight"] = nullptr;
  const auto parsed = parse(doc);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const WindowConfig& w = parsed.value().window;
  // Compared with a default-built `WindowConfig` rather than with literals, so a changed default
  // needs no change here.
  const WindowConfig defaults;
  EXPECT_EQ(w.width, defaults.width);
  EXPECT_EQ(w.height, defaults.height);
  EXPECT_FALSE(w.min_width.has_value());
  EXPECT_FALSE(w.min_height.has_value());
  EXPECT_EQ(w.center, defaults.center);
  EXPECT_EQ(w.visible, defaults.visible);
  EXPECT_EQ(w.resizable, defaults.resizable);
  EXPECT_EQ(w.decorations, defaults.decorations);
  EXPECT_TRUE(parsed.value().bundle_icons.empty());
}

// One way to spoil the fixture. `change` edits a valid document in place, and `error_part` is a
// piece the error must contain, so the rest of the wording may change freely.
struct BadConfigCase {
  const char* name;
  std::function<void(json&)> change;
  const char* error_part;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
  // would fall back to dumping the bytes of the struct.
  friend void PrintTo(const BadConfigCase& c, std::ostream* os) { *os << c.name; }
};

class AppConfigRefuses : public ::testing::TestWithParam<BadConfigCase> {};

TEST_P(AppConfigRefuses, WithAReason) {
  json doc = fixture();
  // The change is the only difference from a document that parses, so a refusal can only come from
  // it.
  GetParam().change(doc);
  const auto parsed = parse(doc);
  ASSERT_FALSE(parsed.ok()) << doc.dump();
  // Matching the reason matters: a case refused for some other cause would otherwise pass
  // unnoticed.
  EXPECT_NE(parsed.error().find(GetParam().error_part), std::string::npos) << parsed.error();
}

// Grouped by kind of fault: missing, wrong type, bad value. Errors name the field by its path,
// with an index for list entries, as in "contentSecurityPolicy[1]". The size cases try both ends
// of the range: 0 and -480 are too small, 1e12 and 40000 too large. The last argument names each
// test after its case, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, AppConfigRefuses,
    ::testing::Values(
        // missing
        BadConfigCase{"no_product_name", [](json& c) { c["product"].erase("name"); }, "product.name is missing"},
        BadConfigCase{"no_identifier", [](json& c) { c["product"].erase("identifier"); }, "product.identifier is missing"},
        BadConfigCase{"no_origin", [](json& c) { c.erase("origin"); }, "origin is missing"},
        BadConfigCase{"no_window", [](json& c) { c.erase("window"); }, "window is missing"},
        BadConfigCase{"no_window_url", [](json& c) { c["window"].erase("url"); }, "window.url is missing"},
        BadConfigCase{"no_tray_icon", [](json& c) { c["tray"].erase("icon"); }, "tray.icon is missing"},
        BadConfigCase{"no_window_icon", [](json& c) { c["icons"].erase("window"); }, "icons.window is missing"},
        BadConfigCase{"no_policy", [](json& c) { c.erase("contentSecurityPolicy"); }, "contentSecurityPolicy is missing"},
        // wrong type
        BadConfigCase{"not_an_object", [](json& c) { c = json::array(); }, "not a JSON object"},
        BadConfigCase{"window_a_list", [](json& c) { c["window"] = json::array(); }, "window is not an object"},
        BadConfigCase{"version_a_number", [](json& c) { c["product"]["version"] = 1; }, "product.version is not a text"},
        BadConfigCase{"width_a_text", [](json& c) { c["window"]["width"] = "640"; }, "window.width is not a number"},
        BadConfigCase{"min_width_a_text", [](json& c) { c["window"]["minWidth"] = "200"; }, "window.minWidth is not a number"},
        BadConfigCase{"center_a_text", [](json& c) { c["window"]["center"] = "yes"; }, "window.center is not true or false"},
        BadConfigCase{"tooltip_a_number", [](json& c) { c["tray"]["tooltip"] = 5; }, "tray.tooltip is not a text"},
        BadConfigCase{"bundle_a_text", [](json& c) { c["icons"]["bundle"] = "icons/w.png"; }, "icons.bundle is not a list"},
        BadConfigCase{"policy_a_text", [](json& c) { c["contentSecurityPolicy"] = "default-src 'self'"; },
                      "contentSecurityPolicy is not a list"},
        BadConfigCase{"policy_entry_a_number", [](json& c) { c["contentSecurityPolicy"][1] = 7; }, "contentSecurityPolicy[1] is not a text"},
        // bad value
        BadConfigCase{"version_not_semantic", [](json& c) { c["product"]["version"] = "1.0"; }, "semantic version"},
        BadConfigCase{"origin_without_host", [](json& c) { c["origin"] = "fixapp:"; }, "page origin"},
        BadConfigCase{"origin_with_a_path", [](json& c) { c["origin"] = "fixapp://host/x"; }, "page origin"},
        BadConfigCase{"width_zero", [](json& c) { c["window"]["width"] = 0; }, "window size out of range: window.width = 0"},
        BadConfigCase{"height_negative", [](json& c) { c["window"]["height"] = -480; }, "window size out of range"},
        BadConfigCase{"width_beyond_a_screen", [](json& c) { c["window"]["width"] = 1e12; }, "window size out of range"},
        BadConfigCase{"min_height_negative", [](json& c) { c["window"]["minHeight"] = -1; }, "window size out of range"},
        BadConfigCase{"min_width_beyond_a_screen", [](json& c) { c["window"]["minWidth"] = 40000; },
                      "window size out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* text;
  bool valid;
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class SemanticVersionParse : public ::testing::TestWithParam<VersionCase> {};

// Only acceptance is compared here; the parsed parts are checked in a separate test below.
TEST_P(SemanticVersionParse, AcceptsExactlyTheGrammar) {
  EXPECT_EQ(parse_semantic_version(GetParam().text).ok(), GetParam().valid) << GetParam().text;
}

// Some pairs mark the edges of the rules. "1.0.0+001" is valid while "1.0.0-01" is not, because
// only numeric pre-release identifiers may not start with a zero. "v1.0.0" is refused here,
// although the updater's `parse_version` skips the 'v'. The last case has twenty digits and
// exceeds the largest 64-bit number, 18446744073709551615.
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

// The first '-' and the '+' separate the parts, and neither sign is kept in the stored texts.
TEST(SemanticVersionParse, KeepsPreReleaseAndBuild) {
  const auto v = parse_semantic_version("2.13.4-rc.1+sha.5114f85");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value().major, 2u);
  EXPECT_EQ(v.value().minor, 13u);
  EXPECT_EQ(v.value().patch, 4u);
  EXPECT_EQ(v.value().pre_release, "rc.1");
  EXPECT_EQ(v.value().build, "sha.5114f85");
}

// --- the data this build embedded ---------------------------------------------------------------

// The embedded configuration with one part changed (and no web build: this binary has none).
struct ChangedData {
  // Held as a member beside `data`, so the text lives as long as the configuration set from it,
  // even where that is only a view.
  std::string config_text;
  EmbeddedData data{{}, embedded_config()};

  // Starts from the real embedded text, so everything except the changed part stays valid. `data`
  // already holds the embedded configuration when the body runs; only `app_config` is replaced,
  // and the permissions stay as embedded.
  explicit ChangedData(const std::function<void(json&)>& change) {
    auto doc = json::parse(embedded_config().app_config);
    change(doc);
    config_text = doc.dump();
    data.config.app_config = config_text;
  }
};

TEST(ProduceContext, ReadsTheEmbeddedConfigurationAndPermissionSet) {
  const auto produced = produce_context(EmbeddedData{{}, embedded_config()});
  ASSERT_TRUE(produced.ok()) << produced.error();
  // The expected values are read straight from the embedded JSON, so this test holds for whatever
  // configuration the build carries.
  const json config = json::parse(embedded_config().app_config);
  const json permissions = json::parse(embedded_config().permissions);
  EXPECT_EQ(produced.value().config.identifier, config["product"]["identifier"]);
  EXPECT_EQ(produced.value().permissions.allowed().size(), permissions["allowed"].size());
}

TEST(ProduceContext, TheBuildFilledInTheServiceAddress) {
  std::string origin = VYT_TEST_API_BASE;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  // The updater's endpoint keeps the placeholders that are filled in when it is asked.
  std::string text(embedded_config().app_config);
  // The loop variable is a `std::string` because the erasing below needs its `size()`.
  for (const std::string run_time : {"{{target}}", "{{current_version}}", "{{arch}}", "{{bundle_type}}"}) {
    // Searches again from the start after each removal, so repeated placeholders all go. What
    // remains may contain no "{{" at all.
    for (auto at = text.find(run_time); at != std::string::npos; at = text.find(run_time)) text.erase(at, run_time.size());
  }
  EXPECT_EQ(text.find("{{"), std::string::npos) << "a placeholder was left in the configuration";
  const std::string& policy = test::shipped_context().config.content_security_policy;
  // The spaces on both sides make this match a whole policy source. An address that merely begins
  // with the origin, such as one with a longer port number, does not count. The trailing slashes
  // were removed above for the same comparison.
  EXPECT_NE(policy.find(" " + origin + " "), std::string::npos) << policy;
}

// Compares the whole list, so an additional endpoint fails as well as a wrong one.
TEST(ProduceContext, TheBuildFilledInTheUpdaterSettings) {
  const UpdaterConfig& updater = test::shipped_context().config.updater;
  EXPECT_EQ(updater.endpoints, std::vector<std::string>{VYT_TEST_UPDATE_ENDPOINT});
  EXPECT_EQ(updater.pubkey, VYT_TEST_UPDATE_PUBKEY);
}

TEST(AppConfig, ReadsTheUpdaterSectionAndIgnoresItsSwitches) {
  json doc = fixture();
  // nlohmann reads a braced list as an object when each element is a pair starting with a text, so
  // this becomes an object with four keys, while the two plain addresses inside become a list.
  // "active" and "dialog" get values of odd types to show that they are not read at all.
  doc["updater"] = {{"endpoints", {"https://a.example/{{target}}", "https://b.example/x"}},
                    {"pubkey", "S0VZ"}, {"active", "anything"}, {"dialog", 7}};
  auto parsed = parse(doc);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().updater.endpoints,
            (std::vector<std::string>{"https://a.example/{{target}}", "https://b.example/x"}));
  EXPECT_EQ(parsed.value().updater.pubkey, "S0VZ");

  // Without the section there is nothing to ask, which the updater reports when it is built.
  parsed = parse(fixture());
  // An absent section is therefore no parse error; `Updater::build` is what refuses an empty
  // endpoint list.
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value().updater.endpoints.empty());

  // Once the section is present its fields are checked. A null pubkey counts as missing, whereas
  // an endpoint of the wrong type is reported with its index.
  for (const auto& [field, value, expected] : std::vector<std::tuple<std::string, json, std::string>>{
           {"endpoints", "https://a.example", "updater.endpoints is not a list"},
           {"endpoints", json::array({1}), "updater.endpoints[0] is not a text"},
           {"pubkey", nullptr, "updater.pubkey is missing"},
       }) {
    // Copied anew for each row, so one broken field does not hide the next.
    json broken = doc;
    broken["updater"][field] = value;
    const auto refused = parse(broken);
    ASSERT_FALSE(refused.ok()) << field;
    EXPECT_NE(refused.error().find(expected), std::string::npos) << refused.error();
  }
}

// Reads the PNG header directly, without a decoder. It starts with an 8-byte signature, then the
// IHDR chunk: 4 bytes length, 4 bytes type, 13 bytes data and 4 bytes checksum.
TEST(ProduceContext, EveryIconTheConfigurationNamesIsAnEmbeddedRgbaPng) {
  const AppContext& context = test::shipped_context();
  std::vector<std::string> names = context.config.bundle_icons;
  names.push_back(context.config.window_icon);
  names.push_back(context.config.tray.icon);
  for (const std::string& name : names) {
    const auto bytes = context.icon(name);
    // 8 + 4 + 4 + 13 + 4 = 33 bytes reach the end of IHDR. This must be an ASSERT, since the reads
    // below index up to byte 25 without a check of their own.
    ASSERT_GE(bytes.size(), 33u) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 12, 4), "IHDR") << name;
    // PNG stores its numbers with the highest byte first: 00 00 01 00 reads as 256. Width is at
    // offset 16 and height at 20. The casts come before the shifts so that a high byte is not
    // shifted into the sign of an int.
    const auto be32 = [&](std::size_t at) {
      return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_GT(be32(16), 0u) << name;
    EXPECT_EQ(be32(16), be32(20)) << name << " is square";
    EXPECT_EQ(bytes[24], 8) << name << " has 8-bit channels";
    EXPECT_EQ(bytes[25], 6) << name << " is RGBA";
  }
  // An unknown name gives an empty result, which is why the size check above also proves that an
  // icon is embedded.
  EXPECT_TRUE(context.icon("icons/missing.png").empty());
}

// Same shape as `BadConfigCase`, but `change` is applied to the embedded configuration and the
// result goes through `produce_context`.
struct BrokenCase {
  const char* name;
  std::function<void(json&)> change;
  const char* error_part;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class ProduceContextFails : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ProduceContextFails, WithAReason) {
  // Kept in a named variable so that the changed text outlives the call that reads it.
  const ChangedData changed(GetParam().change);
  const auto produced = produce_context(changed.data);
  ASSERT_FALSE(produced.ok());
  EXPECT_NE(produced.error().find(GetParam().error_part), std::string::npos) << produced.error();
}

// The first two faults come from the parser, whose reason appears after "invalid configuration: "
// in the second case. The icon cases parse well and fail only when the named icon is looked up in
// the embedded data.
INSTANTIATE_TEST_SUITE_P(
    Broken, ProduceContextFails,
    ::testing::Values(
        BrokenCase{"version_not_semantic", [](json& c) { c["product"]["version"] = "1.0"; }, "semantic version"},
        BrokenCase{"window_missing", [](json& c) { c.erase("window"); }, "invalid configuration: window is missing"},
        BrokenCase{"tray_icon_not_embedded", [](json& c) { c["tray"]["icon"] = "icons/none.png"; }, "icon not embedded"},
        BrokenCase{"window_icon_not_embedded", [](json& c) { c["icons"]["window"] = "icons/none.png"; },
                   "icon not embedded"}),
    [](const auto& info) { return std::string(info.param.name); });

// The configuration stays intact here and only the permissions change, so the failure must come
// from them.
TEST(ProduceContext, FailsOnABrokenPermissionSet) {
  EmbeddedData data{{}, embedded_config()};
  // Well-formed JSON that refers to scope 9 without defining it. This tests the check of the
  // reference, apart from the syntax error tried afterwards.
  const std::string broken = "{\"allowed\": {\"plugin:fs|stat\": [{\"context\": \"local\", \"scope\": 9}]}}";
  data.config.permissions = broken;
  const auto produced = produce_context(data);
  ASSERT_FALSE(produced.ok());
  EXPECT_NE(produced.error().find("unknown scope 9"), std::string::npos) << produced.error();
  data.config.permissions = "not json";
  // Text that is not JSON must come back as a failed result too; an exception escaping
  // `produce_context` would fail the test.
  EXPECT_FALSE(produce_context(data).ok());
}

}  // namespace
}  // namespace vyt
