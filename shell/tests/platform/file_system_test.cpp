#include "platform/linux/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using vyt::linux_platform::PosixFileSystem;

namespace {

// Gives each test its own folder under /tmp, which is removed afterwards, so tests share no files.
// The umask is the one piece of process state it changes, and TearDown restores it.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-fs-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable array and not a
    // string literal. It also creates the folder.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // A permissive mask, so the modes seen below are the ones the code asked for.
    old_mask_ = umask(022);
  }
  void TearDown() override {
    umask(old_mask_);
    fs::remove_all(root_);
  }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  // Uses lstat, so a link would report its own mode and not that of its target. The mask 07777
  // keeps the permission, set-id and sticky bits and drops the file type, which lets callers
  // compare with a plain 0600 or 0700.
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Makes a file without going through files_, so a test's starting point does not depend on the
  // code it checks.
  static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  PosixFileSystem files_;
  std::string root_;
  mode_t old_mask_ = 0;
};

TEST_F(FileSystemTest, NewFilesAndFoldersAreTheUsersAlone) {
  ASSERT_TRUE(files_.mkdir(at("a/b/c"), true).ok());
  // The parents made on the way are checked as well as the last folder. Under the mask 022 an
  // ordinary 0777 request would give 0755, so 0700 can only come from an explicit mode.
  for (const char* dir : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(at(dir)), 0700u) << dir;
  ASSERT_TRUE(files_.mkdir(at("single"), false).ok());
  EXPECT_EQ(mode_of(at("single")), 0700u);

  ASSERT_TRUE(files_.write_text_file(at("a/auth.json"), "{}").ok());
  EXPECT_EQ(mode_of(at("a/auth.json")), 0600u);
  ASSERT_TRUE(files_.write_file(at("a/blob.bin"), {1, 2, 3}, false).ok());
  EXPECT_EQ(mode_of(at("a/blob.bin")), 0600u);
  // Appending to a file that does not exist yet takes the creating path too, and must end with the
  // same private mode.
  ASSERT_TRUE(files_.write_file(at("a/log.txt"), {'x'}, true).ok());
  EXPECT_EQ(mode_of(at("a/log.txt")), 0600u);
}

TEST_F(FileSystemTest, WritingReplacesOrAppendsAndReadsBack) {
  const std::string path = at("t.txt");
  ASSERT_TRUE(files_.write_text_file(path, "first line\n").ok());
  // The new text is 6 bytes in UTF-8 and the old one 11, so a write that failed to shorten the
  // file would leave 5 old bytes at its end.
  ASSERT_TRUE(files_.write_text_file(path, "岚序").ok());
  EXPECT_EQ(files_.read_text_file(path).value(), "岚序");

  ASSERT_TRUE(files_.write_file(path, {'+', '1'}, true).ok());
  EXPECT_EQ(files_.read_text_file(path).value(), "岚序+1");
  ASSERT_TRUE(files_.write_file(path, {'z'}, false).ok());
  EXPECT_EQ(files_.read_file(path).value(), (std::vector<std::uint8_t>{'z'}));

  // An empty write is a real replacement: it must clear the 'z' and not be skipped for having
  // nothing to write.
  ASSERT_TRUE(files_.write_file(path, {}, false).ok());
  EXPECT_TRUE(files_.read_file(path).value().empty());
}

TEST_F(FileSystemTest, ReplacingIsAllOrNothingAndLeavesNoTemporaryFiles) {
  // Counts names holding ".tmp-" directly in the root, without descending. That is enough here
  // because the targets written in this test lie in the root and temporary files are made beside
  // their target.
  const auto leftovers = [this] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(root_)) n += e.path().filename().string().find(".tmp-") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(files_.write_text_file(at("auth.json"), "old").ok());
  ASSERT_TRUE(files_.write_text_file(at("auth.json"), "new").ok());
  EXPECT_EQ(files_.read_text_file(at("auth.json")).value(), "new");
  EXPECT_EQ(leftovers(), 0);

  // A write that cannot be put in place fails and changes nothing.
  fs::create_directory(at("taken"));
  put(at("taken/inside.txt"), "kept");
  // A file cannot be renamed over a folder, so the failure comes when the finished content is put
  // in place. The checks after it show that the folder, its content and its surroundings are
  // untouched.
  EXPECT_FALSE(files_.write_text_file(at("taken"), "x").ok());
  EXPECT_FALSE(files_.write_file(at("taken"), {'x'}, false).ok());
  EXPECT_TRUE(fs::is_directory(at("taken")));
  EXPECT_EQ(files_.read_text_file(at("taken/inside.txt")).value(), "kept");
  EXPECT_EQ(leftovers(), 0);

  // A write cut short (here by a file-size limit, as by a full disk) keeps the previous content.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with an error that the code can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
  // limit, but could not undo a lowered hard limit. Eight bytes are far fewer than the 100 written
  // below.
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto cut = files_.write_text_file(at("auth.json"), std::string(100, 'y'));
  // The limit is lifted before any expectation runs, because it applies to every file this process
  // writes, including a test log that standard output may be redirected to.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(cut.ok());
  EXPECT_EQ(files_.read_text_file(at("auth.json")).value(), "new");
  EXPECT_EQ(leftovers(), 0);
}

// An append writes the old content and the new beside the file as well, so that a cut write
// leaves the file as it was rather than half appended.
TEST_F(FileSystemTest, AppendingIsAllOrNothingToo) {
  const std::string path = at("log.txt");
  // The three steps cover the cases of an append: no file yet, an existing file, and then a
  // failure. "ab" followed by "c" must read back as "abc".
  ASSERT_TRUE(files_.write_file(path, {'a', 'b'}, true).ok()) << "a missing file is made";
  ASSERT_TRUE(files_.write_file(path, {'c'}, true).ok());
  EXPECT_EQ(files_.read_text_file(path).value(), "abc");

  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The old 3 bytes fit under the limit of 8, but 3 + 100 do not. An append made directly to the
  // file could have left "abc" with some of the y bytes behind it.
  const auto cut = files_.write_file(path, std::vector<std::uint8_t>(100, 'y'), true);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(cut.ok());
  // Pins the whole error format: the path, the system's text, and the number in brackets. 27 is
  // EFBIG on Linux.
  EXPECT_EQ(cut.error(), path + ": File too large (os error 27)");
  EXPECT_EQ(files_.read_text_file(path).value(), "abc");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename().string());
  // Comparing the full listing catches a leftover file under any name, not only one with a known
  // marker.
  EXPECT_EQ(names, std::vector<std::string>{"log.txt"});

  fs::create_directory(at("folder"));
  EXPECT_EQ(files_.write_file(at("folder"), {'x'}, true).error(), at("folder") + ": Is a directory (os error 21)");
}

TEST_F(FileSystemTest, TextReadingRefusesBytesThatAreNotUtf8) {
  // 0xC3 opens a two-byte UTF-8 sequence and needs a following byte from 0x80 to 0xBF. 0x28 is
  // outside that range, so the text is invalid although it starts with readable letters.
  ASSERT_TRUE(files_.write_file(at("bad.txt"), {'o', 'k', 0xC3, 0x28}, false).ok());
  auto text = files_.read_text_file(at("bad.txt"));
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().find("valid UTF-8"), std::string::npos) << text.error();
  EXPECT_EQ(files_.read_file(at("bad.txt")).value().size(), 4u);  // bytes are still readable
}

TEST_F(FileSystemTest, FailuresCarryTheSystemTextAndNumber) {
  // Holds each failing call as a function, so that it runs inside the loop and its result can be
  // reported under the case's name.
  struct Case {
    const char* name;
    std::function<std::string()> failing;
    const char* expected;
  };
  put(at("plain"), "x");
  ASSERT_TRUE(files_.mkdir(at("full"), false).ok());
  put(at("full/inner"), "x");
  // The numbers are Linux errno values: 2 no such entry, 17 exists, 20 not a folder, 21 is a
  // folder, 39 folder not empty. A recursive mkdir on an existing plain file must answer 20 and
  // not 17, since "exists" would suggest that the wanted folder is there.
  const Case cases[] = {
      {"read a missing file", [&] { return files_.read_file(at("missing")).error(); }, "(os error 2)"},
      {"read a folder", [&] { return files_.read_text_file(at("full")).error(); }, "(os error 21)"},
      {"write below a file", [&] { return files_.write_text_file(at("plain/x"), "").error(); }, "(os error 20)"},
      {"make an existing folder", [&] { return files_.mkdir(at("full"), false).error(); }, "(os error 17)"},
      {"make a folder through a file", [&] { return files_.mkdir(at("plain/sub"), true).error(); }, "(os error 20)"},
      {"make a folder where a file is", [&] { return files_.mkdir(at("plain"), true).error(); }, "(os error 20)"},
      {"remove a full folder one level", [&] { return files_.remove(at("full"), false).error(); }, "(os error 39)"},
      {"remove a missing path", [&] { return files_.remove(at("missing"), true).error(); }, "(os error 2)"},
      {"list a missing folder", [&] { return files_.read_dir(at("missing")).error(); }, "(os error 2)"},
      {"stat a missing path", [&] { return files_.stat(at("missing")).error(); }, "(os error 2)"},
  };
  for (const auto& c : cases) {
    std::string text = c.failing();
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // message must begin with the path and not merely contain it.
    EXPECT_EQ(text.rfind(root_, 0), 0u) << c.name << " names the path: " << text;
  }
}

// A pipe nobody writes to would hold the worker until a writer came: it is refused at once, as
// anything else that is no plain file.
TEST_F(FileSystemTest, ReadingRefusesAPipeAtOnce) {
  const std::string pipe = at("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Each function turns an unexpected success into a plain word, so a read that went through fails
  // the comparison below with a readable value.
  const std::vector<std::pair<const char*, std::function<std::string()>>> reads = {
      {"read_file", [&] { auto r = files_.read_file(pipe); return r ? std::string("read") : r.error(); }},
      {"read_text_file", [&] { auto r = files_.read_text_file(pipe); return r ? std::string("read") : r.error(); }},
      {"append", [&] { auto s = files_.write_file(pipe, {'x'}, true); return s ? std::string("written") : s.error(); }},
  };
  for (const auto& [name, read] : reads) {
    // The async policy forces a separate thread. A deferred call would run on the test's own
    // thread, where a blocked open could not be timed out.
    auto answer = std::async(std::launch::async, read);
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << name << ": no answer within 10 s on a pipe nobody writes to";
      // A writer lets the blocked open go, so that the test ends.
      const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      // A non-blocking open for writing fails when no reader has the pipe open, so there may be no
      // descriptor to close. When it succeeds, the close gives the reader end of file. The wait
      // that follows can then finish.
      if (writer >= 0) ::close(writer);
      answer.wait();
      continue;
    }
    EXPECT_EQ(answer.get(), pipe + ": Invalid argument (os error 22)") << name;
  }
  struct stat st {};
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";
}

TEST_F(FileSystemTest, RecursiveFolderCreationAcceptsWhatExists) {
  ASSERT_TRUE(files_.mkdir(at("x/y"), true).ok());
  // Repeating the call, adding a trailing slash and doubling a slash must all succeed, and the
  // doubled one must still create the missing last folder.
  EXPECT_TRUE(files_.mkdir(at("x/y"), true).ok());
  EXPECT_TRUE(files_.mkdir(at("x/y/"), true).ok());
  EXPECT_TRUE(files_.mkdir(at("x//y/z"), true).ok());
  EXPECT_TRUE(fs::is_directory(at("x/y/z")));
}

TEST_F(FileSystemTest, ExistsStatAndListingTellKindsApart) {
  put(at("file.txt"), "12345");
  ASSERT_TRUE(files_.mkdir(at("dir"), false).ok());
  fs::create_symlink(at("file.txt"), at("link-to-file"));
  fs::create_symlink(at("dir"), at("link-to-dir"));
  fs::create_symlink(at("nowhere"), at("dangling"));

  // The flags answer different questions: exists, is_file and is_dir describe what a path leads
  // to, while is_link describes the entry itself. A link to a file therefore has both is_file and
  // is_link set.
  struct Case {
    const char* name;
    bool exists, is_file, is_dir, is_link;
  };
  const Case cases[] = {
      {"file.txt", true, true, false, false},    {"dir", true, false, true, false},
      {"link-to-file", true, true, false, true}, {"link-to-dir", true, false, true, true},
      {"dangling", false, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_.exists(at(c.name)).value(), c.exists) << c.name;
    auto info = files_.stat(at(c.name));
    // stat must succeed even for the dangling link, for which exists is false. The entry is there,
    // although it leads to nothing.
    ASSERT_TRUE(info.ok()) << c.name;
    EXPECT_EQ(info.value().is_file, c.is_file) << c.name;
    EXPECT_EQ(info.value().is_directory, c.is_dir) << c.name;
    EXPECT_EQ(info.value().is_symlink, c.is_link) << c.name;
  }
  EXPECT_FALSE(files_.exists(at("missing")).value());
  // A path that runs through a plain file is reported as absent and not as an error, even though
  // the kernel answers "not a folder" here and not "no such entry".
  EXPECT_FALSE(files_.exists(at("file.txt/below")).value());
  EXPECT_EQ(files_.stat(at("file.txt")).value().size, 5u);
  struct stat st {};
  ASSERT_EQ(::stat(at("file.txt").c_str(), &st), 0);
  // Nanoseconds are cut to whole milliseconds, not rounded: 12 s and 345678901 ns give 12 * 1000 +
  // 345 = 12345.
  EXPECT_EQ(files_.stat(at("file.txt")).value().mtime_ms,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);

  auto listing = files_.read_dir(root_);
  ASSERT_TRUE(listing.ok());
  std::vector<std::string> names;
  for (const auto& e : listing.value()) {
    names.push_back(e.name);
    // Looks up the expected flags by name, so a listing must agree with what stat said for the
    // same entry. The check after it stops the test before an unknown name could lead to reading
    // past the table.
    const auto* c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return e.name == k.name; });
    ASSERT_NE(c, std::end(cases)) << e.name;
    EXPECT_EQ(e.is_file, c->is_file) << e.name;
    EXPECT_EQ(e.is_directory, c->is_dir) << e.name;
    EXPECT_EQ(e.is_symlink, c->is_link) << e.name;
  }
  // The names are compared in the order received, without sorting here, so read_dir itself must
  // return them sorted. The dangling link is listed like any other entry.
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "dir", "file.txt", "link-to-dir", "link-to-file"}));
}

TEST_F(FileSystemTest, RemovalDeletesTreesWithoutFollowingLinksOutOfThem) {
  const std::string outside = at("outside");
  ASSERT_TRUE(files_.mkdir(outside, false).ok());
  put(outside + "/keep.txt", "keep");
  ASSERT_TRUE(files_.mkdir(at("tree/a/b"), true).ok());
  put(at("tree/a/b/f"), "x");
  put(at("tree/top"), "x");
  // The link sits inside the tree but leads to a folder beside it. A removal that descended
  // through it would delete keep.txt.
  fs::create_symlink(outside, at("tree/a/escape"));

  ASSERT_TRUE(files_.remove(at("tree"), true).ok());
  EXPECT_FALSE(fs::exists(at("tree")));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

  ASSERT_TRUE(files_.mkdir(at("empty"), false).ok());
  EXPECT_TRUE(files_.remove(at("empty"), false).ok());
  put(at("f"), "x");
  EXPECT_TRUE(files_.remove(at("f"), false).ok());
  fs::create_symlink(outside, at("link"));
  // Here the path to remove is itself a link to a folder. Even with the recursive flag only the
  // link may go.
  EXPECT_TRUE(files_.remove(at("link"), true).ok());
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  // The link is tested with is_symlink because that looks at the entry itself, whereas exists
  // would follow it to its target.
  EXPECT_FALSE(fs::exists(at("empty")) || fs::exists(at("f")) || fs::is_symlink(at("link")));
}

// The resolved form of a path is what the kernel would reach: links are followed where they
// are, ".." after a link goes up from its target, and only the missing rest stays as written.
TEST_F(FileSystemTest, ResolvingFollowsLinksWhereTheKernelWould) {
  // The temporary folder may itself be reached through a link, and resolve would follow that too.
  // Expected results are therefore built on the canonical root and not on root_.
  const std::string root = fs::canonical(root_).string();
  ASSERT_TRUE(files_.mkdir(at("scope/dir"), true).ok());
  ASSERT_TRUE(files_.mkdir(at("elsewhere/sub"), true).ok());
  put(at("scope/file"), "x");
  put(at("elsewhere/secret"), "x");
  fs::create_symlink(at("elsewhere/sub"), at("scope/link"));
  // A relative target counts from the folder that holds the link, here scope, and so leads to the
  // same place as the absolute link above.
  fs::create_symlink("../elsewhere/sub", at("scope/relative"));
  fs::create_symlink(at("scope/link"), at("scope/chain"));
  fs::create_symlink(at("elsewhere/not-yet"), at("scope/dangling"));
  fs::create_symlink(at("scope/file"), at("scope/to-file"));

  // path is given below the root and resolved is what follows the canonical root, hence its
  // leading slash.
  struct Case {
    const char* path;
    vyt::LastLink last;
    const char* resolved;
  };
  using L = vyt::LastLink;
  // For "scope/link/../secret", link leads to elsewhere/sub, ".." goes up to elsewhere, and the
  // result is /elsewhere/secret; cancelling "link/.." as text would give /scope/secret. Keep
  // spares only a link in the last place: "scope/chain/to-nothing" still goes through chain. A
  // missing part followed by ".." cancels out, and links after it are followed again.
  const Case cases[] = {
      {"scope/file", L::Follow, "/scope/file"},
      {"scope/./dir//", L::Follow, "/scope/dir"},
      {"scope/dir/../file", L::Follow, "/scope/file"},
      {"scope/link", L::Follow, "/elsewhere/sub"},
      {"scope/link/..", L::Follow, "/elsewhere"},
      {"scope/link/../secret", L::Follow, "/elsewhere/secret"},
      {"scope/relative/..", L::Follow, "/elsewhere"},
      {"scope/chain/../secret", L::Follow, "/elsewhere/secret"},
      {"scope/link/new/deeper", L::Follow, "/elsewhere/sub/new/deeper"},
      {"scope/dangling", L::Follow, "/elsewhere/not-yet"},
      {"scope/missing/../link/..", L::Follow, "/elsewhere"},
      {"scope/link", L::Keep, "/scope/link"},
      {"scope/dangling", L::Keep, "/scope/dangling"},
      {"scope/link/", L::Keep, "/scope/link"},
      {"scope/chain/to-nothing", L::Keep, "/elsewhere/sub/to-nothing"},
      {"scope/link/..", L::Keep, "/elsewhere"},
      {"scope/to-file", L::Follow, "/scope/file"},
  };
  for (const auto& c : cases) {
    const auto resolved = files_.resolve(at(c.path), c.last);
    ASSERT_TRUE(resolved.ok()) << c.path << ": " << resolved.error();
    EXPECT_EQ(resolved.value(), root + c.resolved) << c.path;
  }
  EXPECT_EQ(files_.resolve("/", L::Follow).value(), "/");
  // The root is its own parent, so ".." there stays at the root and must not fail or yield an
  // empty path.
  EXPECT_EQ(files_.resolve("/..", L::Keep).value(), "/");
}

TEST_F(FileSystemTest, ResolvingALinkLoopFails) {
  // Each link names the other, so following them never reaches a real entry. Resolving must give
  // up with error 40, ELOOP on Linux, and not run forever or return a partly resolved path.
  fs::create_symlink(at("b"), at("a"));
  fs::create_symlink(at("a"), at("b"));
  const auto resolved = files_.resolve(at("a/x"), vyt::LastLink::Follow);
  ASSERT_FALSE(resolved.ok());
  EXPECT_NE(resolved.error().find("(os error 40)"), std::string::npos) << resolved.error();
}

}  // namespace
