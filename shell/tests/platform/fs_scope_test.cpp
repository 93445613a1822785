// The page's file commands over the real file system: the scope is decided on the path the
// system call then acts on, links and ".." included.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../fakes.h"
#include "assets/embedded_data.h"
#include "bridge/router.h"
#include "files/scope_variables.h"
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
    // The temporary folder may itself lie behind a link. With the canonical form, the links met in
    // a test are just those made below.
    root_ = fs::canonical(tmpl).string();
    fs::create_directories(root_ + "/scope/dir");
    fs::create_directories(root_ + "/elsewhere/sub");
    std::ofstream(root_ + "/scope/dir/mine.txt") << "mine";
    std::ofstream(root_ + "/elsewhere/secret") << "secret";
    // To the system `link/..` is `elsewhere`, the parent of the link's target, while folding the
    // text would give `scope`.
    fs::create_symlink(root_ + "/elsewhere/sub", root_ + "/scope/link");
    // The target does not exist yet: a write that followed this link would create a file outside
    // the scope.
    fs::create_symlink(root_ + "/elsewhere/created", root_ + "/scope/dangling");
    // A relative target is resolved from the folder holding the link, so `inner` is `scope/dir`
    // and stays inside.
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
    // Filled before the router and the plugin, which both take the dereferenced value.
    permissions_.emplace(std::move(parsed).value());
    router_.emplace(*permissions_);
    router_->add_plugin("fs", std::make_unique<FsPlugin>(*permissions_, files_, tasks_, grants_, transfers_, "vytapp://app"));
  }
  void TearDown() override { fs::remove_all(root_); }

  test::Answer call(const std::string& command, json args) {
    test::Answer a;
    router_->dispatch(test::local_call("plugin:fs|" + command, std::move(args)), test::capture(a));
    // The plugin is given this pool for its work. Running the queue here puts an answer that comes
    // from a task into `a` before it is returned.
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
    // The message repeats the path as the page gave it, not the resolved one. `exists` is refused
    // in the same way instead of answering true or false.
    EXPECT_EQ(a.error, "forbidden path: " + c.path) << c.command << " " << c.path;
  }
  // A refusal alone does not show that nothing was touched, so the disk is checked for the files
  // the write cases would have made.
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/created"));
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/sub/planted"));
}

// The counterpart of the test above: a link is no reason to refuse as long as its target is in
// scope. `inner/../dir/mine.txt` goes to `scope/dir`, up to `scope` and down again to
// `dir/mine.txt`.
TEST_F(FsScopeTest, LinksInsideTheScopeStillWork) {
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/inner/mine.txt"}}).value, "mine");
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/inner/../dir/mine.txt"}}).value, "mine");
  // A successful write answers JSON null, which is not the same as an answer without a value.
  EXPECT_EQ(call("write_text_file", {{"path", root_ + "/scope/inner/new.txt"}, {"contents", "new"}}).value, json(nullptr));
  // Read back under the real folder's name, to show that the write went through the link.
  EXPECT_EQ(call("read_text_file", {{"path", root_ + "/scope/dir/new.txt"}}).value, "new");
  const test::Answer info = call("stat", {{"path", root_ + "/scope/inner"}});
  ASSERT_TRUE(info.value) << info.error.value_or("");
  // Both are true at once: one describes the link itself, the other the folder it points to.
  EXPECT_EQ((*info.value)["isSymlink"], true);
  EXPECT_EQ((*info.value)["isDirectory"], true);
}

// Removal acts on the name inside the scope, so `link` may be removed although its target is out
// of bounds for `stat` and `read_dir`. With `recursive` set, following the link would delete
// `elsewhere/sub`.
TEST_F(FsScopeTest, RemovingALinkRemovesTheLinkNotItsTarget) {
  EXPECT_EQ(call("remove", {{"path", root_ + "/scope/link"}, {"recursive", true}}).value, json(nullptr));
  EXPECT_FALSE(fs::is_symlink(root_ + "/scope/link"));
  EXPECT_TRUE(fs::is_directory(root_ + "/elsewhere/sub"));
  // `inner` leads to a folder with a file in it, yet needs no `recursive`, because just the link
  // goes.
  EXPECT_EQ(call("remove", {{"path", root_ + "/scope/inner"}}).value, json(nullptr));
  EXPECT_TRUE(fs::exists(root_ + "/scope/dir/mine.txt"));
}

// The NUL case begins with the name of an existing file, so a path cut off at the NUL would be
// read and answer "mine" instead of failing. The NUL is added as a one-character string because a
// literal would end there.
TEST_F(FsScopeTest, ControlCharactersInAPathAreRefusedBeforeTheSystemSeesIt) {
  // "mine.txt\0/../.." would read as "mine.txt" to the system but be judged whole.
  for (const std::string& path : {root_ + "/scope/dir/mine.txt" + std::string(1, '\0') + "x",
                                  root_ + "/scope/dir/mine\n.txt", root_ + "/scope/dir/\x7fmine.txt",
                                  root_ + "/scope/dir/\x1b[2Jmine.txt"}) {
    EXPECT_EQ(call("read_text_file", {{"path", path}}).error, "forbidden path: " + path);
  }
}

// The shipped permission set bound to a made-up machine on the real file system: writes reach the
// application's, temporary and user folders and what the user picked, as the system resolves the
// path, and never the shell's own folder.
class ShippedWriteScopeTest : public ::testing::Test {
 protected:
  // The folders are derived from `root` at the time of the call, so `root` has to be set before
  // `scope_variables` asks for them. The Documents folder fails on purpose: one missing folder
  // must not spoil the others.
  struct MachinePaths : test::FakePaths {
    std::string root;
    Result<std::string> app_data_dir() override { return root + "/data/cn.zentravo.assistant"; }
    Result<std::string> home_dir() override { return root + "/home"; }
    Result<std::string> temp_dir() override { return root + "/tmp/vyt-0"; }
    Result<std::string> downloads_dir() override { return root + "/home/Downloads"; }
    Result<std::string> desktop_dir() override { return root + "/home"; }  // turned off: adds nothing
    Result<std::string> documents_dir() override { return Result<std::string>::failure("the user has no Documents folder"); }
    Result<std::string> pictures_dir() override { return root + "/home/Pictures"; }
    Result<std::string> videos_dir() override { return root + "/home/Videos"; }  // a link to another disk
    Result<std::string> config_dir() override { return root + "/config/cn.zentravo.assistant"; }
  };

  void SetUp() override {
    char tmpl[] = "/tmp/vyt-wscope-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = fs::canonical(tmpl).string();
    for (const char* d : {"home/Downloads/sub", "home/Pictures", "data/cn.zentravo.assistant", "tmp/vyt-0/vyt-share",
                          "config/cn.zentravo.assistant", "picked", "elsewhere", "media/videos"}) {
      fs::create_directories(root_ + "/" + d);
    }
    // Exists beforehand, so the cases aimed at it can't use the presence of the file as proof of a
    // write.
    std::ofstream(root_ + "/home/.bashrc") << "rc";
    fs::create_symlink(root_ + "/elsewhere", root_ + "/home/Downloads/out");
    fs::create_symlink("sub", root_ + "/home/Downloads/inner");
    fs::create_symlink(root_ + "/elsewhere", root_ + "/picked/escape");
    fs::create_symlink(root_ + "/media/videos", root_ + "/home/Videos");
    paths_.root = root_;

    // The permissions are the embedded ones, not a copy written for the test, so a change to the
    // shipped rules shows up here.
    auto parsed = PermissionSet::from_json(embedded_config().permissions);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    permissions_.emplace(std::move(parsed).value());
    // The variables are bound before the first command is dispatched, as the shipped rules get
    // this machine's folders through them.
    permissions_->bind_variables(scope_variables(paths_, files_));
    // Built with the shell's own folder, which stays refused even when a granted folder contains
    // it; the last test relies on this.
    grants_.emplace(root_ + "/config/cn.zentravo.assistant");
    grants_->grant_folder(root_ + "/picked");
    router_.emplace(*permissions_);
    router_->add_plugin("fs", std::make_unique<FsPlugin>(*permissions_, files_, tasks_, *grants_, transfers_, "vytapp://app"));
  }
  void TearDown() override { fs::remove_all(root_); }

  test::Answer call(const std::string& command, json args) {
    test::Answer a;
    router_->dispatch(test::local_call("plugin:fs|" + command, std::move(args)), test::capture(a));
    tasks_.run_all();
    return a;
  }

  std::string root_;
  MachinePaths paths_;
  linux_platform::PosixFileSystem files_;
  test::FakeTaskPool tasks_;
  test::FakeFileTransfers transfers_;
  std::optional<PermissionSet> permissions_;
  std::optional<WriteGrants> grants_;
  std::optional<CommandRouter> router_;
};

// Runs all cases in order on one tree, so a case may depend on what earlier ones left: the link
// `out` is removed after the last case that goes through it.
TEST_F(ShippedWriteScopeTest, WritesReachTheUsersFoldersAndChoicesAsTheSystemResolvesThem) {
  struct Case {
    const char* command;
    const char* path;
    bool admitted;
    const char* lands;  // where a written file ends up; nullptr: nowhere to look
  };
  const json write = {{"write", true}, {"create", true}};
  // `out/../d.txt` folds to `Downloads/d.txt` as text, but the system lands in the parent of
  // `elsewhere`, hence `/d.txt` and a refusal. `Videos/clip.mp4` also follows a link, yet is
  // admitted, since the Videos folder itself is the link. `/home/notes.txt` stays refused although
  // the desktop folder equals home. `Downloads` can't be removed although files in it may be
  // written.
  const Case cases[] = {
      {"write_text_file", "/home/Downloads/a.txt", true, "/home/Downloads/a.txt"},
      {"write_text_file", "/home/Downloads/inner/b.txt", true, "/home/Downloads/sub/b.txt"},
      {"write_text_file", "/home/Downloads/out/c.txt", false, "/elsewhere/c.txt"},
      {"write_text_file", "/home/Downloads/out/../d.txt", false, "/d.txt"},
      {"write_text_file", "/home/Downloads/../.bashrc", false, nullptr},
      {"write_text_file", "/home/.bashrc", false, nullptr},
      {"write_text_file", "/home/notes.txt", false, "/home/notes.txt"},
      {"write_text_file", "/data/cn.zentravo.assistant/auth.json", true, "/data/cn.zentravo.assistant/auth.json"},
      {"write_text_file", "/data/other.json", false, "/data/other.json"},
      {"write_text_file", "/tmp/vyt-0/vyt-share/e.pdf", true, "/tmp/vyt-0/vyt-share/e.pdf"},
      {"write_text_file", "/tmp/f", false, "/tmp/f"},
      {"write_text_file", "/home/Videos/clip.mp4", true, "/media/videos/clip.mp4"},
      {"write_text_file", "/picked/g/../h.txt", true, "/picked/h.txt"},
      {"write_text_file", "/picked/escape/i.txt", false, "/elsewhere/i.txt"},
      {"write_text_file", "/picked/../elsewhere/j.txt", false, "/elsewhere/j.txt"},
      {"write_text_file", "/config/cn.zentravo.assistant/save-folders.json", false,
       "/config/cn.zentravo.assistant/save-folders.json"},
      {"open", "/home/Downloads/out/k.bin", false, nullptr},
      {"open", "/home/Pictures/l.png", true, nullptr},
      {"mkdir", "/home/Downloads/out/new", false, nullptr},
      {"mkdir", "/home/Pictures", true, nullptr},
      {"mkdir", "/home/Pictures/m", true, nullptr},
      {"mkdir", "/home/Downloads/inner/n", true, nullptr},
      {"remove", "/home/Downloads", false, nullptr},
      {"remove", "/home/Downloads/out", true, nullptr},  // the link itself, inside
      {"remove", "/elsewhere", false, nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + c.path;
    json args = {{"path", path}};
    // Compared as a string_view because `command` is a plain pointer, and == would compare
    // addresses.
    if (std::string_view(c.command) == "write_text_file") args["contents"] = "x";
    if (std::string_view(c.command) == "open") args["options"] = write;
    if (std::string_view(c.command) == "mkdir") args["recursive"] = true;
    const test::Answer a = call(c.command, args);
    if (c.admitted) {
      EXPECT_FALSE(a.error) << c.command << " " << c.path << ": " << a.error.value_or("");
    } else {
      EXPECT_EQ(a.error, "forbidden path: " + path) << c.command << " " << c.path;
    }
    if (c.lands) {
      // Checks both directions: an admitted file must be there and a refused one must not. This
      // needs `lands` to name a file that did not exist before its case.
      EXPECT_EQ(fs::exists(root_ + c.lands), c.admitted) << c.command << " " << c.path;
    }
  }
  EXPECT_TRUE(fs::exists(root_ + "/elsewhere")) << "removing the link left its target";
  // Exactly one `open` got as far as the transfers; the refused one for `k.bin` never reached
  // them.
  EXPECT_EQ(transfers_.calls, std::vector<std::string>{"open " + root_ + "/home/Pictures/l.png create"});
}

// Granting the root covers everything in the tree, the shell's folder included, so only an
// exclusion stronger than a grant can still refuse it.
TEST_F(ShippedWriteScopeTest, EvenAPickedParentLeavesTheShellsOwnFolderAlone) {
  grants_->grant_folder(root_);
  // This path is refused in the test above. Its success proves that the new grant works, so the
  // refusals below do not merely come from a missing grant.
  EXPECT_FALSE(call("write_text_file", {{"path", root_ + "/home/notes.txt"}, {"contents", "x"}}).error);
  // The second name has no special meaning: the refusal covers the folder's contents and not one
  // known file.
  for (const std::string& path : {root_ + "/config/cn.zentravo.assistant/save-folders.json",
                                  root_ + "/config/cn.zentravo.assistant/other"}) {
    EXPECT_EQ(call("write_text_file", {{"path", path}, {"contents", R"({"folders": ["/"]})"}}).error, "forbidden path: " + path);
  }
  // The folder itself is covered too, otherwise a recursive removal would take the contents with
  // it.
  EXPECT_EQ(call("remove", {{"path", root_ + "/config/cn.zentravo.assistant"}, {"recursive", true}}).error,
            "forbidden path: " + root_ + "/config/cn.zentravo.assistant");
  EXPECT_TRUE(fs::is_directory(root_ + "/config/cn.zentravo.assistant"));
}

}  // namespace
}  // namespace vyt
