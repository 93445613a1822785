/*
 * Runs copied_file_paths over tables of target names and raw data, and compares both lists it
 * returns: paths, and not_utf8 for files that can only be named. The two targets are read
 * differently: the GNOME one must open with a copy or cut line, while a URI list starts straight
 * away. An entry that doesn't qualify is dropped without spoiling its neighbours.
 */
#include "platform/linux/copied_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using vyt::linux_platform::copied_file_paths;

namespace {

TEST(CopiedFilePaths, TakesTheLocalFilesOfEitherTarget) {
  using Paths = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* target;
    // A std::string because the CRLF row holds a NUL, which a C string would cut off. Its length
    // of 35 is 6 for the action line, 13 + 2 for the first URI, 13 for the second and 1 for the
    // NUL.
    std::string data;
    Paths paths;
  };
  const std::string gnome = "x-special/gnome-copied-files";
  const std::string uris = "text/uri-list";
  const Case cases[] = {
      {"copied, GNOME's way", gnome.c_str(), "copy\nfile:///home/u/%E6%8A%A5%E5%91%8A%20%E8%8D%89%E7%A8%BF.txt\nfile:///tmp/a.md",
       {"/home/u/报告 草稿.txt", "/tmp/a.md"}},
      {"cut, which pastes a copy all the same", gnome.c_str(), "cut\nfile:///tmp/a.md\n", {"/tmp/a.md"}},
      {"CRLF and a terminating NUL", gnome.c_str(), std::string("copy\r\nfile:///tmp/a\r\nfile:///tmp/b\0", 35),
       {"/tmp/a", "/tmp/b"}},
      {"no action line", gnome.c_str(), "file:///tmp/a.md\nfile:///tmp/b.md", {}},
      {"an action alone", gnome.c_str(), "copy", {}},
      {"another machine's and other schemes' files left out", gnome.c_str(),
       "copy\nsmb://server/share/a.txt\nfile://otherhost/etc/hosts\nfile:///kept\ntrash:///x", {"/kept"}},
      {"a plain URI list", uris.c_str(), "file:///tmp/%E6%96%B0%E5%BB%BA%20a.txt\r\nfile:///tmp/b\r\n", {"/tmp/新建 a.txt", "/tmp/b"}},
      {"a URI list with comments and a web address", uris.c_str(), "# copied\r\nhttps://example.com/a\r\nfile:///tmp/b\r\n",
       {"/tmp/b"}},
      {"text is no list of files", "text/plain", "file:///tmp/a", {}},
      {"nothing", gnome.c_str(), "", {}},
  };
  for (const auto& c : cases) {
    const vyt::CopiedFiles files = copied_file_paths(c.target, c.data);
    EXPECT_EQ(files.paths, c.paths) << c.name;
    // Entries dropped for their scheme, host or missing action line must not show up as unreadable
    // names either.
    EXPECT_TRUE(files.not_utf8.empty()) << c.name;
  }
}

// A file whose name is not UTF-8 cannot be named to the page: it is answered by its name, with the
// bytes that are not UTF-8 shown as replacement characters, for the user to be told.
TEST(CopiedFilePaths, NamesTheFilesWhosePathsAreNotUtf8) {
  struct Case {
    const char* name;
    const char* target;
    const char* data;
    std::vector<std::string> paths;
    // Each bad byte in these rows gives one replacement character: %E9 one, the four GBK bytes
    // four. A bad folder still keeps the file out of paths.
    std::vector<std::string> not_utf8;
  };
  const Case cases[] = {
      {"Latin-1 among good ones", "x-special/gnome-copied-files",
       "copy\nfile:///tmp/a.md\nfile:///tmp/caf%E9.txt\nfile:///tmp/%E6%8A%A5.txt", {"/tmp/a.md", "/tmp/报.txt"},
       {"caf\uFFFD.txt"}},
      {"a folder that is not UTF-8 names only the file", "text/uri-list", "file:///tmp/%FF%FE/ok.txt\r\n", {},
       {"ok.txt"}},
      {"GBK alone", "text/uri-list", "file:///home/u/%B1%A8%B8%E6.doc\r\n", {}, {"\uFFFD\uFFFD\uFFFD\uFFFD.doc"}},
  };
  for (const auto& c : cases) {
    const vyt::CopiedFiles files = copied_file_paths(c.target, c.data);
    EXPECT_EQ(files.paths, c.paths) << c.name;
    EXPECT_EQ(files.not_utf8, c.not_utf8) << c.name;
  }
}

}  // namespace
