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
  for (const auto& c : cases) EXPECT_EQ(copied_file_paths(c.target, c.data), c.paths) << c.name;
}

}  // namespace
