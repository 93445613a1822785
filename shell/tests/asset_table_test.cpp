/*
 * Feeds AssetTable small tables of brotli streams and checks what comes back: get() for an exact
 * key, serve() for a request path with its fallbacks and page policy. Fixture compresses the
 * content and owns the bytes, and its table() supplies a plain counter as the nonce source so that
 * expected pages can be written out in full. Policy parsing, request paths and content types are
 * tested directly through their free functions.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "assets/content_type.h"

namespace vyt {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// --- a small table of our own -----------------------------------------------------------------

std::string brotli(const std::string& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  // The encoder has overwritten size with the length it wrote. Without the cut the stream would
  // end in zero bytes, and a stream with trailing bytes counts as missing.
  out.resize(size);
  return out;
}

// Owns the streams that a hand-made table points into.
class Fixture {
 public:
  Fixture& add(std::string key, std::string stream) {
    // Each string has its own heap object, so its characters keep their address while the vectors
    // grow. A short string stored directly in the vector would carry its characters along when
    // moved and leave entries_ pointing at freed memory.
    streams_.push_back(std::make_unique<std::string>(std::move(stream)));
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    entries_.push_back({*keys_.back(), reinterpret_cast<const unsigned char*>(streams_.back()->data()),
                        streams_.back()->size()});
    return *this;
  }
  // Compresses the content first; add() takes the stream as it is, so a test can put in a damaged
  // one.
  Fixture& file(std::string key, const std::string& content) { return add(std::move(key), brotli(content)); }

  // The entries point into this fixture, so it has to outlive the table.
  AssetTable table(std::string policy = "default-src 'self'; script-src 'self'",
                   std::span<const HashSource> global = {}, std::span<const PageHashes> pages = {}) const {
    // The counter is shared by copies of the callback, so numbers do not repeat within one table;
    // each new table starts at 1000 again.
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
  // Gives 0,7919,5831, and so on: 10007 different numbers before the sequence starts over, so the
  // text is not one short repeated pattern.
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

// A stream that does not decode is treated like an absent key: get() returns nothing, and serve()
// goes on to the entry page instead of failing.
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

// A stream must reach its end and use up its input, so half a stream is refused and so is a whole
// one with four extra bytes.
INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptStream,
    ::testing::Values(CorruptCase{"truncated", [](std::string s) { return s.substr(0, s.size() / 2); }},
                      CorruptCase{"empty", [](std::string) { return std::string(); }},
                      CorruptCase{"junk_after_the_end", [](std::string s) { return s + "junk"; }},
                      CorruptCase{"not_brotli", [](std::string) { return std::string("\xff\xff\xff\xff garbage", 12); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry page goes in through add() uncompressed, so it cannot be decoded and /chat has no
// fallback left.
TEST(AssetTable, FailsOnlyWhenEvenTheEntryPageIsMissing) {
  Fixture f;
  f.file("/app.js", "x").add("/index.html", "corrupt");
  const AssetTable t = f.table();
  EXPECT_TRUE(t.serve("/app.js").ok());
  const auto served = t.serve("/chat");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: chat");
}

// For /docs the page docs.html wins over docs/index.html; /guide has no such page and reaches its
// folder's index. The trailing slash of /docs/ is dropped before the search, and /guide/index is
// completed by .html alone.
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

// Each placeholder draws its own number, even when the same one occurs twice: 1000 and 1001 for
// the scripts, 1002 for the style.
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
  // script-src keeps blob: and gains 'self' before the nonces; style-src is absent from the
  // configured policy, so it is added with 'self' and its nonce.
  EXPECT_EQ(*served.value().policy,
            "default-src 'self'; script-src blob: 'self' 'nonce-1000' 'nonce-1001'; style-src 'self' 'nonce-1002'");
  // Each serving draws new numbers.
  EXPECT_NE(as_text(t.serve("/").value().bytes), as_text(served.value().bytes));
}

// Global hashes apply to both pages, those in own only to /index.html. A directive that receives a
// source also gains 'self' if it lacks it; on /other no style hash applies, so style-src stays as
// configured.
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

// The policy is still parsed and written back, so extra spaces and the trailing semicolon vanish,
// but no directive or 'self' is added.
TEST(AssetTable, PageWithoutNonceOrHashKeepsTheConfiguredPolicy) {
  Fixture f;
  f.file("/index.html", kPage);
  EXPECT_EQ(*f.table("default-src 'self';  img-src  data: ;").serve("/").value().policy, "default-src 'self'; img-src data:");
}

// The first script-src stands and the later one with c is dropped; empty parts between semicolons
// yield no directive.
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

// Decoding comes before trimming: %2Fa becomes /a, then a. One slash is taken off each end, so
// /a// keeps one, and an empty result means index.html. A malformed escape such as %zz stays as
// typed, while bytes that are not UTF-8 turn into U+FFFD, a single one for the cut-off sequence e5
// b2.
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

// Only the last extension counts, in either letter case: a.js.map is JSON. A dot in a folder name
// is no extension, so /dir.d/file gets the same type as a name without a dot.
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
