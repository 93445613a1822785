// The web build as this binary carries it, compared with the very folder that was packed. Only
// these tests link the packed web build, so that a web change rebuilds them and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/asset_table.h"
#include "assets/embedded_data.h"
#include "context/app_context.h"
#include "policy_hash.h"

namespace vyt {
namespace {

namespace fs = std::filesystem;

// Built once, on first use, and shared by the tests below. If production fails, the exception
// leaves the static uninitialised, so the next caller tries again and fails with the same kind of
// message.
const AppContext& context() {
  static const AppContext ctx = [] {
    auto produced = produce_context(embedded_data());
    if (!produced) throw std::runtime_error(produced.error());
    return std::move(produced).value();
  }();
  return ctx;
}

// Calls produce_context directly instead of through context(), so a failure is reported as an
// assertion with its error text and not as an exception.
TEST(ProduceContext, SucceedsOnTheShippedData) {
  const auto produced = produce_context(embedded_data());
  ASSERT_TRUE(produced.ok()) << produced.error();
  EXPECT_EQ(produced.value().config.identifier, "cn.zentravo.assistant");
  // The same count is pinned in permissions_test.cpp; a change to the granted commands has to
  // touch both.
  EXPECT_EQ(produced.value().permissions.allowed().size(), 128u);
  EXPECT_EQ(produced.value().assets.entries().size(), embedded_web().assets.size());
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened yields an empty
// string, not an error.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of the web build that was packed, by key.
std::map<std::string, fs::path> dist_files() {
  // The map sorts its keys bytewise, and the tests that compare whole sequences rely on that
  // order.
  std::map<std::string, fs::path> files;
  const fs::path root = VYT_TEST_WEB_DIST;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // Keys begin with a slash and use forward slashes on any platform: assets/a.js below the root
    // becomes "/assets/a.js".
    std::string key(1, '/');
    key += fs::relative(e.path(), root).generic_string();
    files[key] = e.path();
  }
  return files;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }


// Keyed by directive name, so the order of directives does not matter in a comparison, while the
// order of sources within one directive still does.
std::map<std::string, std::vector<std::string>> policy_map(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [name, sources] : parse_policy(text)) out[name] = sources;
  return out;
}

TEST(EmbeddedAssets, EveryFileOfTheWebBuildComesBackByteIdentical) {
  const auto files = dist_files();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> keys;
  for (const EmbeddedAsset& e : context().assets.entries()) keys.emplace_back(e.key);
  std::vector<std::string> expected_keys;
  for (const auto& [key, _] : files) expected_keys.push_back(key);
  EXPECT_EQ(keys, expected_keys);  // nothing else, and in key order
  for (const auto& [key, path] : files) {
    const auto bytes = context().assets.get(key);
    // Stops here if the key is missing, because the next line dereferences the optional.
    ASSERT_TRUE(bytes.has_value()) << key;
    // Comparing inside EXPECT_TRUE prints the key on a mismatch instead of the contents of both
    // files.
    EXPECT_TRUE(as_text(*bytes) == read_bytes(path)) << key;
  }
}

TEST(EmbeddedAssets, GlobalHashesAreThoseOfEveryScriptInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& [key, path] : dist_files()) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(sha256_source(read_bytes(path)));
  }
  // Without a script in the build, two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> hashes;
  for (const HashSource& h : context().assets.script_hashes("/index.html")) {
    EXPECT_EQ(h.kind, HashKind::Script);
    // A SHA-256 digest is 32 bytes, 44 characters in base64; "sha256-" adds 7 and the two single
    // quotes 2, which makes 53.
    EXPECT_EQ(h.source.size(), 53u);
    hashes.emplace_back(h.source);
  }
  EXPECT_EQ(hashes, expected);  // the entry page has no inline script or style of its own
}

TEST(EmbeddedAssets, EntryPageCarriesThePolicyWithEveryScriptHash) {
  const auto served = context().assets.serve("/");
  ASSERT_TRUE(served.ok()) << served.error();
  ASSERT_TRUE(served.value().policy.has_value());
  // The expectation starts from the configured policy and appends the hashes to script-src in the
  // order script_hashes gives them; sources already configured there stay in front.
  auto expected = policy_map(context().config.content_security_policy);
  for (const HashSource& h : context().assets.script_hashes("/index.html")) {
    expected["script-src"].emplace_back(h.source);
  }
  EXPECT_EQ(policy_map(*served.value().policy), expected);
  EXPECT_EQ(served.value().content_type, "text/html");
  EXPECT_EQ(as_text(served.value().bytes), read_bytes(fs::path(VYT_TEST_WEB_DIST) / "index.html"));
}

// Returns the first match in key order, or an empty string when the build has none, so a caller
// should check before relying on it.
std::string first_asset_with(std::string_view ending) {
  for (const auto& [key, _] : dist_files()) {
    if (key.rfind("/assets/", 0) == 0 && key.ends_with(ending)) return key;
  }
  return {};
}

struct ServeCase {
  const char* request;  // "<css>" stands for the build's stylesheet under /assets/
  const char* key;      // "<css>" likewise
  bool policy;
  friend void PrintTo(const ServeCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }
};

class ServeRequest : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeRequest, FindsTheFileOrTheEntryPage) {
  const std::string css = first_asset_with(".css");
  ASSERT_FALSE(css.empty());
  // The parameters are fixed before the build folder is read, so the placeholder is swapped for
  // the real key only here.
  const auto real = [&](std::string s) { return s == "<css>" ? css : s; };
  const auto served = context().assets.serve(real(GetParam().request));
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served.value().key, real(GetParam().key));
  EXPECT_EQ(served.value().policy.has_value(), GetParam().policy);
  // Looks the file up by the key that was served; at() throws if that key names no file of the
  // build.
  EXPECT_TRUE(as_text(served.value().bytes) == read_bytes(dist_files().at(served.value().key)));
}

// A request that names no file still succeeds and gets the entry page, with its policy: "/chat"
// and the encoded parent paths do. "/logo.png/" shows that a trailing slash does not hide an
// existing file.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeRequest,
    ::testing::Values(ServeCase{"/", "/index.html", true}, ServeCase{"", "/index.html", true},
                      ServeCase{"/index.html", "/index.html", true}, ServeCase{"/index", "/index.html", true},
                      ServeCase{"/chat", "/index.html", true}, ServeCase{"/workspace/x", "/index.html", true},
                      ServeCase{"/../../etc/passwd", "/index.html", true}, ServeCase{"%2e%2e/x", "/index.html", true},
                      ServeCase{"/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/index.html", true},
                      ServeCase{"/assets/%ff%fe.js", "/index.html", true},
                      ServeCase{"/logo.png%00.html", "/index.html", true},
                      ServeCase{"<css>", "<css>", false}, ServeCase{"/logo.png", "/logo.png", false},
                      ServeCase{"/logo.png/", "/logo.png", false}));

// No clash with the parameterised suite of the same name, which is registered as
// Requests/ServeRequest.
TEST(ServeRequest, ContentTypeFollowsTheFile) {
  EXPECT_EQ(context().assets.serve("/logo.png").value().content_type, "image/png");
  EXPECT_EQ(context().assets.serve(first_asset_with(".css")).value().content_type, "text/css");
  EXPECT_EQ(context().assets.serve(first_asset_with(".js")).value().content_type, "text/javascript");
}

}  // namespace
}  // namespace vyt
