#include "platform/linux/paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/linux/instance_socket.h"

namespace fs = std::filesystem;
using vyt::linux_platform::XdgPaths;

namespace {

constexpr char kId[] = "cn.zentravo.assistant";
// Videos is left out: a folder the user never named has no path.
constexpr char kUserDirs[] =
    "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
    "XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
    "XDG_PICTURES_DIR=\"/srv/pictures\"\n";

// The variables the suite sets, as they were before it, put back after it: a later test of the
// same process (libsoup's settings, a runtime folder) must not meet a made-up or missing folder.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  void restore() const {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// GLib reads the XDG variables once per process, so the whole suite shares one made-up home,
// set before anything asks.
class PathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saved_ = new SavedEnvironment(
        {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR", "XDG_RUNTIME_DIR"});
    char tmpl[] = "/tmp/vyt-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home", "data", "config", "cache", "tmp", "runtime"}) fs::create_directory(root_ + "/" + d);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    UseUserDirs(kUserDirs);
  }
  static void TearDownTestSuite() {
    fs::remove_all(root_);
    // GLib keeps the made-up cache folder for the rest of the process, and a later test of the
    // same process may make it again: removed once more when the process ends.
    static const std::string made_up_root = root_;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(made_up_root, ignored);
    });
    saved_->restore();
    delete saved_;
    saved_ = nullptr;
  }
  static void UseUserDirs(const char* text) {
    std::ofstream(root_ + "/config/user-dirs.dirs") << text;
    g_reload_user_special_dirs_cache();
  }

  static std::string root_;
  static SavedEnvironment* saved_;
  XdgPaths paths_{kId};
};
std::string PathsTest::root_;
SavedEnvironment* PathsTest::saved_ = nullptr;

TEST_F(PathsTest, FoldersFollowTheXdgVariables) {
  struct Case {
    const char* name;
    vyt::Result<std::string> (XdgPaths::*get)();
    std::string expected;
  };
  const Case cases[] = {
      {"app data", &XdgPaths::app_data_dir, root_ + "/data/" + kId},
      {"home", &XdgPaths::home_dir, root_ + "/home"},
      {"temp", &XdgPaths::temp_dir, root_ + "/tmp/vyt-" + std::to_string(getuid())},
      {"downloads", &XdgPaths::downloads_dir, root_ + "/home/下载"},
      {"desktop", &XdgPaths::desktop_dir, root_ + "/home/Desk top"},
      {"documents", &XdgPaths::documents_dir, root_ + "/home/Docs"},
      {"pictures", &XdgPaths::pictures_dir, "/srv/pictures"},
      {"autostart", &XdgPaths::autostart_dir, root_ + "/config/autostart"},
      {"own settings", &XdgPaths::config_dir, root_ + "/config/" + kId},
  };
  for (const auto& c : cases) {
    auto got = (paths_.*c.get)();
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(got.value(), c.expected) << c.name;
  }
  EXPECT_EQ(vyt::linux_platform::web_view_data_dir(kId), root_ + "/data/" + kId + "/webview");
  EXPECT_EQ(vyt::linux_platform::web_view_cache_dir(kId), root_ + "/cache/" + kId + "/webview");
}

TEST_F(PathsTest, AnUnnamedSpecialFolderIsAFailure) {
  auto videos = paths_.videos_dir();
  ASSERT_FALSE(videos.ok());
  EXPECT_NE(videos.error().find("Videos"), std::string::npos);
}

// GLib's reload of the user's folders keeps a folder it had read once when the file no longer
// names it, so in a process that already read the named Download folder (another test of this
// suite, run in the same process) it would still answer that one. The case runs in a fresh copy
// of this executable, which reads the user's folders for the first time.
TEST_F(PathsTest, AnUnnamedDownloadFolderIsTheHomesDownloads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        auto downloads = paths_.downloads_dir();
        const bool expected = downloads.ok() && downloads.value() == root_ + "/home/Downloads";
        if (!expected) std::fprintf(stderr, "got: %s\n", downloads.ok() ? downloads.value().c_str() : downloads.error().c_str());
        fs::remove_all(root_);  // the copy's own made-up home
        _exit(expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PathsTest, ExecutableIsThisProgram) {
  auto exe = paths_.executable_path();
  ASSERT_TRUE(exe.ok());
  EXPECT_TRUE(fs::path(exe.value()).is_absolute());
  EXPECT_TRUE(fs::equivalent(exe.value(), "/proc/self/exe"));
}

TEST_F(PathsTest, InstanceSocketLivesInTheRuntimeFolderOrFallsBackToTheUsersCache) {
  const std::string fallback = std::string(g_get_user_cache_dir()) + "/" + kId + ".sock";
  struct Case {
    const char* name;
    const char* runtime;  // nullptr: unset
    std::string expected;
  };
  const std::string runtime = root_ + "/runtime";
  const Case cases[] = {
      {"runtime folder", runtime.c_str(), runtime + "/" + kId + ".sock"},
      {"unset", nullptr, fallback},
      {"empty", "", fallback},
      {"relative", "runtime", fallback},
      {"missing folder", "/nonexistent/vyt", fallback},
  };
  for (const auto& c : cases) {
    if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(vyt::linux_platform::instance_socket_path(kId), c.expected) << c.name;
  }
}

}  // namespace
