// The shell's own temporary folder: made the user's alone, and never a folder someone else
// prepared under the shared name.
#include "platform/linux/temp_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using vyt::linux_platform::clear_scratch_folders;
using vyt::linux_platform::make_temp_root;

namespace {

// Gives each test its own tree: root_/tmp plays the system's temporary folder, and the path under
// root_/cache is the second choice. Tests can so plant links, files and loose modes without
// touching the real shared folder.
class TempRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vyt-temproot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directory(tmp());
    uid_ = ::getuid();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string tmp() const { return root_ + "/tmp"; }
  // The name make_temp_root is expected to pick, with the user's number in it: for user 1000 it
  // ends in /vyt-1000.
  std::string shared() const { return tmp() + "/vyt-" + std::to_string(uid_); }
  std::string fallback() const { return root_ + "/cache/cn.zentravo.assistant/tmp"; }
  static mode_t mode_of(const std::string& path) {
    // lstat describes a link itself, so a link cannot pass here with the mode of its target.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    return st.st_mode & 07777;
  }

  std::string root_;
  unsigned uid_ = 0;
};

TEST_F(TempRootTest, IsMadeInTheSystemFolderForTheUserAlone) {
  // The system folder is given with a trailing slash here and without one below; both must lead to
  // the same path.
  const auto made = make_temp_root(tmp() + "/", uid_, fallback());
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), shared());
  EXPECT_EQ(mode_of(shared()), 0700u);
  EXPECT_FALSE(fs::exists(fallback()));
  // A later start takes the same folder, and puts back a mode someone loosened.
  ::chmod(shared().c_str(), 0755);
  // The file shows that the second call reuses the folder instead of emptying or remaking it.
  std::ofstream(shared() + "/kept") << "x";
  EXPECT_EQ(make_temp_root(tmp(), uid_, fallback()).value(), shared());
  EXPECT_EQ(mode_of(shared()), 0700u);
  EXPECT_TRUE(fs::exists(shared() + "/kept"));
}

TEST_F(TempRootTest, ALinkUnderTheSharedNameIsNotFollowed) {
  fs::create_directory(root_ + "/theirs");
  ::chmod((root_ + "/theirs").c_str(), 0755);
  // The target belongs to the same user, so a check of the owner that followed the link would be
  // satisfied. Its mode of 0755 would give away a chmod that went through the link.
  fs::create_directory_symlink(root_ + "/theirs", shared());
  const auto made = make_temp_root(tmp(), uid_, fallback());
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), fallback());
  EXPECT_EQ(mode_of(fallback()), 0700u);
  EXPECT_EQ(mode_of(root_ + "/cache/cn.zentravo.assistant"), 0700u) << "missing parents are the user's alone too";
  EXPECT_EQ(mode_of(root_ + "/theirs"), 0755u) << "the link's target is left as it was";
  EXPECT_TRUE(fs::is_symlink(shared()));
}

TEST_F(TempRootTest, AFolderOfAnotherUserUnderTheSharedNameIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  fs::create_directory(shared());
  ::chmod(shared().c_str(), 0777);
  ASSERT_EQ(::chown(shared().c_str(), 65534, 65534), 0);
  const auto made = make_temp_root(tmp(), uid_, fallback());
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), fallback());
  EXPECT_EQ(mode_of(shared()), 0777u) << "someone else's folder is not touched";
}

TEST_F(TempRootTest, FailsWhenNeitherPlaceIsTheUsers) {
  // Both choices are blocked: the shared name is a link, and a plain file stands where the parent
  // of the second choice would have to be made.
  fs::create_directory_symlink(root_, shared());
  std::ofstream(root_ + "/cache") << "a file where a folder should be";
  const auto made = make_temp_root(tmp(), uid_, fallback());
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().find(shared() + ": Not a directory (os error 20)"), std::string::npos) << made.error();
  EXPECT_NE(made.error().find("(os error 20)"), std::string::npos) << made.error();
}

TEST_F(TempRootTest, ScratchFoldersOfEarlierRunsGoWithoutFollowingLinks) {
  const std::string temp = make_temp_root(tmp(), uid_, fallback()).value();
  fs::create_directories(root_ + "/outside");
  std::ofstream(root_ + "/outside/precious") << "keep";
  fs::create_directories(temp + "/vyt-share/deep");
  std::ofstream(temp + "/vyt-share/deep/a.pdf") << "x";
  // Two links lead outside: this one lies within a scratch folder, the next stands in place of
  // one. Both must go as links, with the file they lead to left alone.
  fs::create_directory_symlink(root_ + "/outside", temp + "/vyt-share/escape");
  fs::create_directory_symlink(root_ + "/outside", temp + "/vyt-preview");
  fs::create_directories(temp + "/other");
  std::ofstream(temp + "/other/b") << "x";
  clear_scratch_folders(temp);
  EXPECT_FALSE(fs::exists(temp + "/vyt-share"));
  EXPECT_FALSE(fs::is_symlink(temp + "/vyt-preview"));
  EXPECT_TRUE(fs::exists(temp + "/other/b"));
  EXPECT_TRUE(fs::exists(root_ + "/outside/precious"));
  clear_scratch_folders(temp);  // nothing there: fine
}

}  // namespace
