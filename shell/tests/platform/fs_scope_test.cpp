// The page's file commands over the real file system: the scope is decided on the path the
// system call then acts on, links and ".." included.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../fakes.h"
#include "bridge/router.h"
#include "platform/linux/file_system.h"
#include "plugins/fs_plugin.h"

namespace fs = std::filesystem;

namespace vyt {
namespace {

using nlohmann::json;

class FsScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-scope-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = fs::canonical(tmpl).string();
    fs::create_directories(root_ + "/scope/dir");
    fs::create_directories(root_ + "/elsewhere/sub");
    std::ofstream(root_ + "/scope/dir/mine.txt") << "mine";
    std::ofstream(root_ + "/elsewhere/secret") << "secret";
    fs::create_symlink(root_ + "/elsewhere/sub", root_ + "/scope/link");
    fs::create_symlink(root_ + "/elsewhere/created", root_ + "/scope/dangling");
    fs::create_symlink("dir", root_ + "/scope/inner");

    const json grant = json::array({{{"context", "local"}, {"windows", {"main"}}}});
    json allowed;
    for (const char* c : {"read_text_file", "write_text_file", "write_file", "read_dir", "remove", "stat", "exists"}) {
      allowed[std::string("plugin:fs|") + c] = grant;
    }
    const json set{{"allowed", allowed},
                   {"globalScopes", {{"fs", {{"allow", {{{"path", root_ + "/scope/**"}}}}}}}}};
    auto parsed = PermissionSet::from_json(set.dump());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    permissions_.emplace(std::move(parsed).value());
    router_.emplace(*permissions_);
    router_->add_plugin("fs", std::make_unique<FsPlugin>(*permissions_, files_, tasks_, grants_, transfers_, "vytapp://app"));
  }
  void TearDown() override { fs::remove_all(root_); }

  test::Answer call(const std::string& command, json args) {
    test::Answer a;
    router_->dispatch(test::local_call("plugin:fs|" + command, std::move(args)), test::capture(a));
    tasks_.run_all();
    return a;
  }

  std::string root_;
  linux_platform::PosixFileSystem files_;
  test::FakeTaskPool tasks_;
  const WriteGrants grants_;
  test::FakeFileTransfers transfers_;
  std::optional<PermissionSet> permissions_;
  std::optional<CommandRouter> router_;
};

TEST_F(FsScopeTest, APathThatLeavesTheScopeThroughALinkIsForbidden) {
  struct Case {
    const char* command;
    std::string path;
    json args;
  };
  const Case cases[] = {
      {"read_text_file", root_ + "/scope/link/../secret", json::object()},
      {"read_text_file", root_ + "/scope/link/../../elsewhere/secret", json::object()},
      {"read_dir", root_ + "/scope/link/..", json::object()},
      {"read_dir", root_ + "/scope/link", json::object()},
      {"write_text_file", root_ + "/scope/dangling", {{"contents", "x"}}},
      {"write_file", root_ + "/scope/dangling", {{"data", {1}}, {"append", true}}},
      {"write_text_file", root_ + "/scope/link/planted", {{"contents", "x"}}},
      {"stat", root_ + "/scope/link", json::object()},
      {"exists", root_ + "/scope/link/../secret", json::object()},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["path"] = c.path;
    const test::Answer a = call(c.command, args);
    EXPECT_EQ(a.error, "forbidden path: " + c.path) << c.command << " " << c.path;
  }
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/created"));
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/sub/planted"));
}

TEST_F(FsScopeTest, LinksInsideTheScopeStillWork) {
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/inner/mine.txt"}}).value, "mine");
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/inner/../dir/mine.txt"}}).value, "mine");
  EXPECT_EQ(call("write_text_file", {{"path", root_ + "/scope/inner/new.txt"}, {"contents", "new"}}).value, json(nullptr));
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/dir/new.txt"}}).value, "new");
  const test::Answer info = call("stat", {{"path", root_ + "/scope/inner"}});
  ASSERT_TRUE(info.value) << info.error.value_or("");
  EXPECT_EQ((*info.value)["isSymlink"], true);
  EXPECT_EQ((*info.value)["isDirectory"], true);
}

TEST_F(FsScopeTest, RemovingALinkRemovesTheLinkNotItsTarget) {
  EXPECT_EQ(call("remove", {{"path", root_ + "/scope/link"}, {"recursive", true}}).value, json(nullptr));
  EXPECT_FALSE(fs::is_symlink(root_ + "/scope/link"));
  EXPECT_TRUE(fs::is_directory(root_ + "/elsewhere/sub"));
  EXPECT_EQ(call("remove", {{"path", root_ + "/scope/inner"}}).value, json(nullptr));
  EXPECT_TRUE(fs::exists(root_ + "/scope/dir/mine.txt"));
}

TEST_F(FsScopeTest, ControlCharactersInAPathAreRefusedBeforeTheSystemSeesIt) {
  // "mine.txt\0/../.." would read as "mine.txt" to the system but be judged whole.
  for (const std::string& path : {root_ + "/scope/dir/mine.txt" + std::string(1, '\0') + "x",
                                  root_ + "/scope/dir/mine\n.txt", root_ + "/scope/dir/\x7fmine.txt",
                                  root_ + "/scope/dir/\x1b[2Jmine.txt"}) {
    EXPECT_EQ(call("read_text_file", {{"path", path}}).error, "forbidden path: " + path);
  }
}

}  // namespace
}  // namespace vyt
