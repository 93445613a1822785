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

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}


class PackAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vyt-pack-test-" + std::to_string(std::random_device()()));
    write_text(root_ / "dist/index.html", "<html><script type=\"module\" src=\"/a.js\"></script></html>");
    write_text(root_ / "dist/page.html", std::string("<SCRIPT>") + kInlineScript + "</script><style media=\"all\">" +
                                             kInlineStyle + "</style><script src=x.js></script>");
    write_text(root_ / "dist/a.js", "export const a = 1;\n");
    write_text(root_ / "dist/sub/b.mjs", "export const b = 2;\n");
    write_text(root_ / "config/app.json", "{\"c\": \"{{api_ws_origin}} {{api_origin}} {{api_host}} {{target}}\"}");
    write_text(root_ / "config/permissions.json", "{}");
  }
  void TearDown() override { fs::remove_all(root_); }

  int pack(const std::string& api_base) {
    const std::string command = std::string("\"") + VYT_TEST_PACKER + "\" --dist \"" + (root_ / "dist").string() +
                                "\" --config \"" + (root_ / "config").string() + "\" --api-base \"" + api_base +
                                "\" --out \"" + (root_ / "out.cpp").string() + "\" > /dev/null 2>&1";
    return std::system(command.c_str());
  }

  static constexpr const char* kInlineScript = "window.x = 1;";
  static constexpr const char* kInlineStyle = "p { color: red }";
  fs::path root_;
};

TEST_F(PackAssets, RecordsScriptAndInlineHashesAndFillsTheHosts) {
  ASSERT_EQ(pack("https://api.example.test/"), 0);
  const std::string out = read_text(root_ / "out.cpp");
  // Keys in sorted order.
  const std::size_t a = out.find("\"/a.js\""), index = out.find("\"/index.html\""), page = out.find("\"/page.html\""),
                    b = out.find("\"/sub/b.mjs\"");
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, index);
  EXPECT_LT(index, page);
  EXPECT_LT(page, b);
  // One hash per script file, and the inline script and style of page.html by kind.
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source("export const a = 1;\n") + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source("export const b = 2;\n") + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Script, \"" + sha256_source(kInlineScript) + "\"}"), std::string::npos);
  EXPECT_NE(out.find("{HashKind::Style, \"" + sha256_source(kInlineStyle) + "\"}"), std::string::npos);
  EXPECT_NE(out.find("std::span<const HashSource>(kScriptHashes, 2)"), std::string::npos);
  EXPECT_NE(out.find("std::span<const HashSource>(kPage0, 0)"), std::string::npos);  // index.html: none inline
  EXPECT_NE(out.find("std::span<const HashSource>(kPage1, 2)"), std::string::npos);
  EXPECT_NE(out.find("wss://api.example.test https://api.example.test api.example.test {{target}}"), std::string::npos);
}

TEST_F(PackAssets, LoopbackTestOriginsKeepTheirPort) {
  ASSERT_EQ(pack("http://127.0.0.1:18787"), 0);
  EXPECT_NE(read_text(root_ / "out.cpp").find("ws://127.0.0.1:18787 http://127.0.0.1:18787 127.0.0.1:18787"),
            std::string::npos);
}

TEST_F(PackAssets, RefusesAnOriginItCannotUse) {
  for (const char* base : {"api.example.test", "ftp://api.example.test", "https://api.example.test/api", "https://"}) {
    EXPECT_NE(pack(base), 0) << base;
  }
  EXPECT_FALSE(fs::exists(root_ / "out.cpp"));
}

}  // namespace
