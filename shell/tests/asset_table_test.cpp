#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/content_type.h"
#include "context/app_context.h"
#include "shipped_context.h"
#include "policy_hash.h"

namespace vyt {
namespace {

namespace fs = std::filesystem;

const AppContext& context() { return test::shipped_context(); }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of the web build that was packed, by key.
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  const fs::path root = VYT_TEST_WEB_DIST;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string key(1, '/');
    key += fs::relative(e.path(), root).generic_string();
    files[key] = e.path();
  }
  return files;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }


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
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_TRUE(as_text(*bytes) == read_bytes(path)) << key;
  }
}

TEST(EmbeddedAssets, GlobalHashesAreThoseOfEveryScriptInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& [key, path] : dist_files()) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(sha256_source(read_bytes(path)));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> hashes;
  for (const HashSource& h : context().assets.script_hashes("/index.html")) {
    EXPECT_EQ(h.kind, HashKind::Script);
    EXPECT_EQ(h.source.size(), 53u);
    hashes.emplace_back(h.source);
  }
  EXPECT_EQ(hashes, expected);  // the entry page has no inline script or style of its own
}

TEST(EmbeddedAssets, EntryPageCarriesThePolicyWithEveryScriptHash) {
  const auto served = context().assets.serve("/");
  ASSERT_TRUE(served.ok()) << served.error();
  ASSERT_TRUE(served.value().policy.has_value());
  auto expected = policy_map(context().config.content_security_policy);
  for (const HashSource& h : context().assets.script_hashes("/index.html")) {
    expected["script-src"].emplace_back(h.source);
  }
  EXPECT_EQ(policy_map(*served.value().policy), expected);
  EXPECT_EQ(served.value().content_type, "text/html");
  EXPECT_EQ(as_text(served.value().bytes), read_bytes(fs::path(VYT_TEST_WEB_DIST) / "index.html"));
}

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
  const auto real = [&](std::string s) { return s == "<css>" ? css : s; };
  const auto served = context().assets.serve(real(GetParam().request));
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served.value().key, real(GetParam().key));
  EXPECT_EQ(served.value().policy.has_value(), GetParam().policy);
  EXPECT_TRUE(as_text(served.value().bytes) == read_bytes(dist_files().at(served.value().key)));
}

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

TEST(ServeRequest, ContentTypeFollowsTheFile) {
  EXPECT_EQ(context().assets.serve("/logo.png").value().content_type, "image/png");
  EXPECT_EQ(context().assets.serve(first_asset_with(".css")).value().content_type, "text/css");
  EXPECT_EQ(context().assets.serve(first_asset_with(".js")).value().content_type, "text/javascript");
}

// --- a small table of our own -----------------------------------------------------------------

std::string brotli(const std::string& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Owns the streams that a hand-made table points into.
class Fixture {
 public:
  Fixture& add(std::string key, std::string stream) {
    streams_.push_back(std::make_unique<std::string>(std::move(stream)));
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    entries_.push_back({*keys_.back(), reinterpret_cast<const unsigned char*>(streams_.back()->data()),
                        streams_.back()->size()});
    return *this;
  }
  Fixture& file(std::string key, const std::string& content) { return add(std::move(key), brotli(content)); }

  AssetTable table(std::string policy = "default-src 'self'; script-src 'self'",
                   std::span<const HashSource> global = {}, std::span<const PageHashes> pages = {}) const {
    auto next = std::make_shared<std::uint64_t>(1000);
    return AssetTable(entries_, global, pages, std::move(policy), [next] { return (*next)++; });
  }

 private:
  std::vector<std::unique_ptr<std::string>> streams_, keys_;
  std::vector<EmbeddedAsset> entries_;
};

const std::string kPage = "<!doctype html><title>x</title>";

TEST(AssetTable, DecodesLargeFilesThroughSmallBuffers) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  Fixture f;
  f.file("/big.txt", big).file("/empty.txt", "");
  const AssetTable t = f.table();
  EXPECT_EQ(as_text(t.get("/big.txt").value()), big);
  EXPECT_EQ(t.get("/empty.txt").value().size(), 0u);
}

struct CorruptCase {
  const char* name;
  std::function<std::string(std::string)> damage;
  friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }
};

class CorruptStream : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptStream, CountsAsMissing) {
  const std::string script = "console.log('" + std::string(5000, 'x') + "');";
  Fixture f;
  f.file("/index.html", kPage).add("/app.js", GetParam().damage(brotli(script)));
  const AssetTable t = f.table();
  EXPECT_FALSE(t.get("/app.js").has_value());
  const auto served = t.serve("/app.js");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served.value().key, "/index.html");
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptStream,
    ::testing::Values(CorruptCase{"truncated", [](std::string s) { return s.substr(0, s.size() / 2); }},
                      CorruptCase{"empty", [](std::string) { return std::string(); }},
                      CorruptCase{"junk_after_the_end", [](std::string s) { return s + "junk"; }},
                      CorruptCase{"not_brotli", [](std::string) { return std::string("\xff\xff\xff\xff garbage", 12); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AssetTable, FailsOnlyWhenEvenTheEntryPageIsMissing) {
  Fixture f;
  f.file("/app.js", "x").add("/index.html", "corrupt");
  const AssetTable t = f.table();
  EXPECT_TRUE(t.serve("/app.js").ok());
  const auto served = t.serve("/chat");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: chat");
}

TEST(AssetTable, FallsBackInOrder) {
  Fixture f;
  f.file("/index.html", kPage).file("/docs.html", "docs page").file("/docs/index.html", "docs folder").file(
      "/guide/index.html", "guide folder");
  const AssetTable t = f.table();
  EXPECT_EQ(t.serve("/docs").value().key, "/docs.html");
  EXPECT_EQ(t.serve("/docs/").value().key, "/docs.html");
  EXPECT_EQ(t.serve("/guide").value().key, "/guide/index.html");
  EXPECT_EQ(t.serve("/guide/index").value().key, "/guide/index.html");
}

TEST(AssetTable, IndexNeedNotBeSorted) {
  Fixture f;
  f.file("/z.txt", "z").file("/a.txt", "a").file("/m.txt", "m");
  const AssetTable t = f.table();
  EXPECT_EQ(as_text(t.get("/a.txt").value()), "a");
  EXPECT_EQ(as_text(t.get("/m.txt").value()), "m");
  EXPECT_EQ(as_text(t.get("/z.txt").value()), "z");
  EXPECT_FALSE(t.get("a.txt").has_value());
  EXPECT_FALSE(t.get("/A.txt").has_value());
}

TEST(AssetTable, NoncePlaceholdersGetFreshNumbersInThePageAndThePolicy) {
  const std::string page = "<script nonce=\"{{vyt_script_nonce}}\">a()</script>"
                           "<script nonce=\"{{vyt_script_nonce}}\">b()</script>"
                           "<style nonce=\"{{vyt_style_nonce}}\">p{}</style>";
  Fixture f;
  f.file("/index.html", page);
  const AssetTable t = f.table("default-src 'self'; script-src blob:");
  const auto served = t.serve("/");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(as_text(served.value().bytes),
            "<script nonce=\"1000\">a()</script><script nonce=\"1001\">b()</script><style nonce=\"1002\">p{}</style>");
  EXPECT_EQ(*served.value().policy,
            "default-src 'self'; script-src blob: 'self' 'nonce-1000' 'nonce-1001'; style-src 'self' 'nonce-1002'");
  // Each serving draws new numbers.
  EXPECT_NE(as_text(t.serve("/").value().bytes), as_text(served.value().bytes));
}

TEST(AssetTable, PageHashesFollowTheGlobalOnesAndStyleHashesGoToStyleSrc) {
  const HashSource global[] = {{HashKind::Script, "'sha256-g'"}};
  const HashSource own[] = {{HashKind::Script, "'sha256-s'"}, {HashKind::Style, "'sha256-t'"}};
  const PageHashes pages[] = {{"/index.html", own}};
  Fixture f;
  f.file("/index.html", kPage).file("/other.html", kPage);
  const AssetTable t = f.table("script-src 'self'; style-src 'unsafe-inline'", global, pages);
  EXPECT_EQ(*t.serve("/").value().policy,
            "script-src 'self' 'sha256-g' 'sha256-s'; style-src 'unsafe-inline' 'self' 'sha256-t'");
  EXPECT_EQ(*t.serve("/other").value().policy, "script-src 'self' 'sha256-g'; style-src 'unsafe-inline'");
}

TEST(AssetTable, PageWithoutNonceOrHashKeepsTheConfiguredPolicy) {
  Fixture f;
  f.file("/index.html", kPage);
  EXPECT_EQ(*f.table("default-src 'self';  img-src  data: ;").serve("/").value().policy, "default-src 'self'; img-src data:");
}

TEST(PagePolicy, ParsesDirectivesInOrderAndIgnoresRepeats) {
  const PolicyDirectives p = parse_policy(" default-src 'self' ; script-src a b;script-src c;;");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].first, "default-src");
  EXPECT_EQ(p[1].second, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(write_policy(p), "default-src 'self'; script-src a b");
}

struct PathCase {
  const char* request;
  const char* path;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }
};

class RequestPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPath, IsDecodedAndTrimmed) { EXPECT_EQ(request_asset_path(GetParam().request), GetParam().path); }

INSTANTIATE_TEST_SUITE_P(
    Paths, RequestPath,
    ::testing::Values(PathCase{"/", "index.html"}, PathCase{"", "index.html"}, PathCase{"//", "index.html"},
                      PathCase{"/a/b/", "a/b"}, PathCase{"/a//", "a/"}, PathCase{"/a%20b", "a b"},
                      PathCase{"/%E5%B2%9A.txt", "岚.txt"}, PathCase{"/%ff", "\xEF\xBF\xBD"},
                      PathCase{"/x%e5%b2", "x\xEF\xBF\xBD"}, PathCase{"/%zz", "%zz"}, PathCase{"/%4", "%4"},
                      PathCase{"%2Fa", "a"}, PathCase{"/../x", "../x"}));

struct TypeCase {
  const char* path;
  const char* type;
  friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.path; }
};

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, ComesFromTheExtension) { EXPECT_EQ(content_type_for(GetParam().path), GetParam().type); }

INSTANTIATE_TEST_SUITE_P(
    Extensions, ContentType,
    ::testing::Values(TypeCase{"/index.html", "text/html"}, TypeCase{"/a/main-x.js", "text/javascript"},
                      TypeCase{"/pdf.worker.mjs", "text/javascript"}, TypeCase{"/a.css", "text/css"},
                      TypeCase{"/a.json", "application/json"}, TypeCase{"/logo.PNG", "image/png"},
                      TypeCase{"/alipay.svg", "image/svg+xml"}, TypeCase{"/libarchive.wasm", "application/wasm"},
                      TypeCase{"/f.woff2", "font/woff2"}, TypeCase{"/LiberationSans-Regular.ttf", "font/ttf"},
                      TypeCase{"/FoxitDingbats.pfb", "application/x-font-type1"},
                      TypeCase{"/UniJIS-UTF8-V.bcmap", "application/octet-stream"}, TypeCase{"/a.txt", "text/plain"},
                      TypeCase{"/favicon.ico", "image/x-icon"}, TypeCase{"/a.webp", "image/webp"},
                      TypeCase{"/a.jpg", "image/jpeg"}, TypeCase{"/a.gif", "image/gif"}, TypeCase{"/a.mp4", "video/mp4"},
                      TypeCase{"/a.js.map", "application/json"}, TypeCase{"/pdfjs/cmaps/LICENSE", "application/octet-stream"},
                      TypeCase{"/a.unknownext", "application/octet-stream"}, TypeCase{"/dir.d/file", "application/octet-stream"}));

}  // namespace
}  // namespace vyt
