// Runs the packer on a small folder of our own and reads what it wrote.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "policy_hash.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string. A search that expects no match would then
// pass, so the tests check the packer's status before they read its output.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the folders above the file as needed. The stream is a temporary and closes at the end of
// the statement, so the text is on disk before the packer starts.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}


// Each test gets a fresh folder with a small web build in dist and a configuration in config. It
// runs the packer as a separate process and searches the C++ source that it wrote.
class PackAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps tests that run at the same time in separate processes out of each
    // other's folder.
    root_ = fs::temp_directory_path() / ("vyt-pack-test-" + std::to_string(std::random_device()()));
    write_text(root_ / "dist/index.html", "<html><script type=\"module\" src=\"/a.js\"></script></html>");
    // Mixes a tag in capitals, a style with an attribute and a script with an unquoted src. The
    // first two are inline and need a hash; the last has no text of its own and must not add one.
    write_text(root_ / "dist/page.html", std::string("<SCRIPT>") + kInlineScript + "</script><style media=\"all\">" +
                                             kInlineStyle + "</style><script src=x.js></script>");
    write_text(root_ / "dist/a.js", "export const a = 1;\n");
    write_text(root_ / "dist/sub/b.mjs", "export const b = 2;\n");
    write_text(root_ / "config/app.json", "{\"c\": \"{{api_ws_origin}} {{api_origin}} {{api_host}} {{target}}\"}");
    write_text(root_ / "config/permissions.json", "{}");
  }
  // Runs after a failed ASSERT too, since that only leaves the test's body.
  void TearDown() override { fs::remove_all(root_); }

  // Runs the packer with `args`, writing to `out` below the fixture folder; its exit status.
  int run_packer(const std::string& args, const std::string& out) {
    // The command goes through a shell, so each path is quoted here and values in args need their
    // own quotes where the shell would split or interpret them.
    const std::string command = std::string("\"") + VYT_TEST_PACKER + "\" " + args + " --out \"" +
                                (root_ / out).string() + "\" > /dev/null 2>&1";
    // On Linux this is the wait status and not the bare exit code, so compare it with 0 only.
    return std::system(command.c_str());
  }
  int pack_web() { return run_packer("--dist \"" + (root_ / "dist").string() + "\"", "web.cpp"); }
  int pack_config(const std::string& api_base) {
    return run_packer("--config \"" + (root_ / "config").string() + "\" --api-base \"" + api_base + "\"", "config.cpp");
  }

  // Used both to write page.html and to compute the expected hash, which covers exactly the text
  // between the tags.
  static constexpr const char* kInlineScript = "window.x = 1;";
  static constexpr const char* kInlineStyle = "p { color: red }";
  fs::path root_;
};

TEST_F(PackAssets, RecordsScriptAndInlineHashes) {
  ASSERT_EQ(pack_web(), 0);
  const std::string out = read_text(root_ / "web.cpp");
  // Keys in sorted order.
  const std::size_t a = out.find("\"/a.js\""), index = out.find("\"/index.html\""), page = out.find("\"/page.html\""),
                    b = out.find("\"/sub/b.mjs\"");
  // Checking b alone is enough. npos is the largest size_t, so if one of the other keys were
  // missing, the comparison with the key after it would fail.
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, index);
  EXPECT_LT(index, page);
  EXPECT_LT(page, b);
  // One hash per script file, and the inline script and style of page.html by kind.
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source("export const a = 1;\n") + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source("export const b = 2;\n") + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source(kInlineScript) + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Style, \"" + sha256_source(kInlineStyle) + "\"}"), std::string::npos);
  // Two script files, a.js and sub/b.mjs. The pages are numbered in the sorted order of their
  // keys, so kPage0 is index.html and kPage1 is page.html with its one script and one style.
  EXPECT_NE(out.find("std::span<const HashSource>(kScriptHashes, 2)"), std::string::npos);
  EXPECT_NE(out.find("std::span<const HashSource>(kPage0, 0)"), std::string::npos);  // index.html: none inline
  EXPECT_NE(out.find("std::span<const HashSource>(kPage1, 2)"), std::string::npos);
  EXPECT_NE(out.find("const EmbeddedWeb& embedded_web()"), std::string::npos);
  // The configuration is packed apart: a web change must not touch it.
  EXPECT_EQ(out.find("{{api_host}}"), std::string::npos);
  EXPECT_EQ(out.find("embedded_config"), std::string::npos);
}

TEST_F(PackAssets, FillsTheHostsOfTheConfigurationAlone) {
  ASSERT_EQ(pack_config("https://api.example.test/"), 0);
  const std::string out = read_text(root_ / "config.cpp");
  // The https base gives a wss origin, the origin itself and the bare host, and its closing slash
  // is dropped. {{target}} is not the packer's to fill and stays as it is.
  EXPECT_NE(out.find("wss://api.example.test https://api.example.test api.example.test {{target}}"), std::string::npos);
  EXPECT_NE(out.find("const EmbeddedConfig& embedded_config()"), std::string::npos);
  EXPECT_EQ(out.find("/a.js"), std::string::npos);
  EXPECT_EQ(out.find("embedded_web"), std::string::npos);
}

TEST_F(PackAssets, LoopbackTestOriginsKeepTheirPort) {
  ASSERT_EQ(pack_config("http://127.0.0.1:18787"), 0);
  // An http base gives ws, and the port stays in all three values, the host included.
  EXPECT_NE(read_text(root_ / "config.cpp").find("ws://127.0.0.1:18787 http://127.0.0.1:18787 127.0.0.1:18787"),
            std::string::npos);
}

TEST_F(PackAssets, RefusesAnOriginItCannotUse) {
  // In turn: no scheme, a scheme that is not http or https, a path after the host, and no host.
  for (const char* base : {"api.example.test", "ftp://api.example.test", "https://api.example.test/api", "https://"}) {
    EXPECT_NE(pack_config(base), 0) << base;
  }
  // All the runs above write to the same file, so one look after the loop covers each of them.
  EXPECT_FALSE(fs::exists(root_ / "config.cpp"));
}

TEST_F(PackAssets, PacksOneKindAtATime) {
  const std::string dist = "--dist \"" + (root_ / "dist").string() + "\"";
  const std::string config = "--config \"" + (root_ / "config").string() + "\"";
  const std::string base = "--api-base https://api.example.test";
  // In turn: both kinds at once, a web build with an API base, a configuration without one, a base
  // with nothing to pack, and no arguments at all.
  for (const std::string& args : {dist + " " + config + " " + base, dist + " " + base, config, base, std::string()}) {
    EXPECT_NE(run_packer(args, "out.cpp"), 0) << args;
  }
  EXPECT_FALSE(fs::exists(root_ / "out.cpp"));
}

// A test build packs faster at a lower quality; the program reads the streams the same way.
TEST_F(PackAssets, TakesABrotliQualityForTheWebBuildAlone) {
  const std::string dist = "--dist \"" + (root_ / "dist").string() + "\"";
  for (const char* quality : {"0", "5", "11"}) {
    EXPECT_EQ(run_packer(dist + " --quality " + quality, "web.cpp"), 0) << quality;
    EXPECT_NE(read_text(root_ / "web.cpp").find("\"/sub/b.mjs\""), std::string::npos) << quality;
  }
  // 12 and -1 lie just outside the range 0 to 11. "5x" must not pass as 5, and the quoted pair
  // reaches the packer as an empty argument.
  for (const char* quality : {"12", "-1", "x", "5x", "''"}) {
    EXPECT_NE(run_packer(dist + " --quality " + quality, "bad.cpp"), 0) << quality;
  }
  const std::string config = "--config \"" + (root_ / "config").string() + "\" --api-base https://api.example.test";
  // Both values are fine for a web build, so it is the option itself that a configuration refuses.
  for (const char* quality : {"5", "11"}) EXPECT_NE(run_packer(config + " --quality " + quality, "bad.cpp"), 0) << quality;
  EXPECT_FALSE(fs::exists(root_ / "bad.cpp"));
}

TEST_F(PackAssets, FillsTheUpdaterSettingsAndReplacesTheVersion) {
  // Replaces the fixture's app.json, which has no updater placeholders and so packs without these
  // two settings.
  write_text(root_ / "config/app.json",
             "{\"product\": {\"name\": \"n\", \"version\": \"1.0.0\"}, "
             "\"updater\": {\"endpoints\": [\"{{update_endpoint}}\"], \"pubkey\": \"{{update_pubkey}}\"}}");
  const std::string config = "--config \"" + (root_ / "config").string() + "\" --api-base https://api.example.test";
  // {{target}} and {{current_version}} inside the endpoint must come through as text and not be
  // taken for placeholders to fill. The single quotes keep the shell from touching the braces.
  const std::string updater =
      " --update-endpoint 'http://127.0.0.1:9/api/updates/{{target}}/{{current_version}}' --update-pubkey S0VZ+/==";
  ASSERT_EQ(run_packer(config + updater, "config.cpp"), 0);
  std::string out = read_text(root_ / "config.cpp");
  EXPECT_NE(out.find("http://127.0.0.1:9/api/updates/{{target}}/{{current_version}}"), std::string::npos);
  EXPECT_NE(out.find("S0VZ+/=="), std::string::npos);
  EXPECT_NE(out.find("1.0.0"), std::string::npos);

  // Writes over the first result. The old version must then be gone from the file, so the new one
  // replaces it and is not merely added.
  ASSERT_EQ(run_packer(config + updater + " --version 2.0.1-rc.1", "config.cpp"), 0);
  out = read_text(root_ / "config.cpp");
  EXPECT_NE(out.find("2.0.1-rc.1"), std::string::npos);
  EXPECT_EQ(out.find("1.0.0"), std::string::npos);
  EXPECT_NE(out.find("http://127.0.0.1:9/api/updates/{{target}}/{{current_version}}"), std::string::npos);

  // Settings that the configuration needs but does not get, or that could not stand in its JSON.
  const std::string endpoint = " --update-endpoint https://u.example/x";
  const std::string pubkey = " --update-pubkey S0VZ";
  // In turn: no endpoint, no key, a scheme that is not http or https, a space and a quote in the
  // endpoint, a key with a character outside base64, and a version given to a web build.
  for (const std::string& args : {config + pubkey, config + endpoint,
                                  config + " --update-endpoint ftp://u.example/x" + pubkey,
                                  config + " --update-endpoint 'https://u.example/a b'" + pubkey,
                                  config + " --update-endpoint 'https://u.example/\"x'" + pubkey,
                                  config + endpoint + " --update-pubkey 'S0VZ!'",
                                  "--dist \"" + (root_ / "dist").string() + "\" --version 2.0.0"}) {
    // Removed before each run, so a file left by one set of arguments is not blamed on the next.
    fs::remove(root_ / "out.cpp");
    EXPECT_NE(run_packer(args, "out.cpp"), 0) << args;
    EXPECT_FALSE(fs::exists(root_ / "out.cpp")) << args;
  }
}

TEST_F(PackAssets, FillsTheWorksOriginOrRefusesToPackWithoutOne) {
  // Asks for {{works_origin}}, which makes the option necessary; the fixture's own app.json lacks
  // it and packs without.
  write_text(root_ / "config/app.json", "{\"c\": \"img-src {{api_origin}} {{works_origin}}\"}");
  const std::string config = "--config \"" + (root_ / "config").string() + "\" --api-base https://api.example.test";
  ASSERT_EQ(run_packer(config + " --works-origin http://127.0.0.1:18788/", "config.cpp"), 0);
  EXPECT_NE(read_text(root_ / "config.cpp").find("img-src https://api.example.test http://127.0.0.1:18788"), std::string::npos);

  // In turn: the option left out, a scheme that is not http or https, an origin with a path, and
  // the option given to a web build.
  for (const std::string& args : {config, config + " --works-origin ftp://w.example", config + " --works-origin https://w.example/x",
                                  "--dist \"" + (root_ / "dist").string() + "\" --works-origin https://w.example"}) {
    fs::remove(root_ / "out.cpp");
    EXPECT_NE(run_packer(args, "out.cpp"), 0) << args;
    EXPECT_FALSE(fs::exists(root_ / "out.cpp")) << args;
  }
}

}  // namespace
