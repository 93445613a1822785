/*
 * Checks which paths may be written: files the user chose, folders the user picked with everything
 * below them, and never the program's own folder. The picked folders form a bounded list, newest
 * first, which is saved as JSON in that own folder and loaded into a fresh WriteGrants on the next
 * run. The last test covers the folder variables, which are resolved through links and left out
 * when they would open too much.
 */
#include "files/write_grants.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "files/saved_folders.h"
#include "files/scope_variables.h"

namespace vyt {
namespace {

const std::string kOwn = "/home/u/.config/cn.zentravo.assistant";

TEST(WriteGrants, AdmitsChosenFilesExactlyAndPickedFoldersBelow) {
  // The own folder is given at construction and stays closed whatever is granted later, even when
  // a folder above it is picked.
  WriteGrants grants(kOwn);
  grants.grant_file("/home/u/报告.pdf");
  grants.grant_folder("/srv/out");
  grants.grant_folder("/home/u");  // even the home folder, when the user picks it
  grants.grant_file("/home/u/../etc/x");  // not a resolved path: ignored
  struct Case {
    const char* path;
    bool folder_itself;
    bool admitted;
  };
  // Names that merely begin alike must not match: /srv/outside is not below /srv/out, and the
  // folder ending in assistant2 is not the protected one. Paths with ".." are refused as they
  // stand, not resolved.
  const Case cases[] = {
      {"/home/u/报告.pdf", false, true},
      {"/srv/out", false, false},  // the folder itself only for making it
      {"/srv/out", true, true},
      {"/srv/out/a/b.txt", false, true},
      {"/srv/outside/a", false, false},
      {"/srv/out/../etc/passwd", false, false},
      {"/srv", true, false},
      {"/home/u/.bashrc", false, true},
      {kOwn.c_str(), true, false},
      {"/home/u/.config/cn.zentravo.assistant/save-folders.json", false, false},
      {"/home/u/.config/cn.zentravo.assistant2/x", false, true},
      {"/etc/x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grants.admits(c.path, c.folder_itself), c.admitted) << c.path << (c.folder_itself ? " (itself)" : "");
  }
  EXPECT_TRUE(grants.is_protected(kOwn + "/save-folders.json"));
  EXPECT_FALSE(grants.is_protected("/home/u/.config"));
}

TEST(WriteGrants, TheFolderListKeepsTheLatestFirstAndIsBounded) {
  WriteGrants grants;
  // Grants five folders more than fit, so the oldest five, 0 to 4, drop out. Picking 10 again then
  // only reorders the list and pushes nothing else out.
  for (std::size_t i = 0; i < kMaxSavedFolders + 5; ++i) grants.grant_folder("/f/" + std::to_string(i));
  auto list = grants.grant_folder("/f/10");  // picked again: moves to the front, not added twice
  ASSERT_EQ(list.size(), kMaxSavedFolders);
  EXPECT_EQ(list.front(), "/f/10");
  EXPECT_EQ(list[1], "/f/" + std::to_string(kMaxSavedFolders + 4));
  EXPECT_EQ(list.back(), "/f/5");  // 0 to 4 fell off
  // Falling off the list also takes the permission away, so the list and the grants cannot drift
  // apart.
  EXPECT_FALSE(grants.admits("/f/4/x", false));
  EXPECT_TRUE(grants.admits("/f/5/x", false));
}

TEST(SavedFolderList, ReadsBackWhatItWroteAndNothingElse) {
  const std::vector<std::string> folders{"/home/u/下载/导出", "/srv/a b"};
  EXPECT_EQ(decode_saved_folders(encode_saved_folders(folders)), folders);
  struct Case {
    const char* text;
    std::vector<std::string> read;
  };
  // Text of the wrong shape gives an empty list, not an error. Within a proper list each bad entry
  // is dropped by itself: a number, a relative path, "..", a trailing slash or a control character
  // costs only that entry, and /a and /e survive.
  const Case cases[] = {
      {"", {}},
      {"{", {}},
      {"[\"/a\"]", {}},
      {R"({"folders": "/a"})", {}},
      {R"({"folders": ["/a", 3, "relative", "/b/../c", "/b/", "/d\n", "/e"]})", {"/a", "/e"}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_saved_folders(c.text), c.read) << c.text;
  std::string many = R"({"folders": [)";
  // Only the first entry goes without a leading comma. The limit must hold on reading too, since
  // the file may list more folders than may be kept.
  for (std::size_t i = 0; i < kMaxSavedFolders + 3; ++i) many += (i ? ",\"/f/" : "\"/f/") + std::to_string(i) + "\"";
  EXPECT_EQ(decode_saved_folders(many + "]}").size(), kMaxSavedFolders);
}

TEST(SavedFolders, KeepsThePickedFoldersInTheShellsOwnFolder) {
  test::FakePlatform platform;
  SavedFolders saved(platform.paths, platform.files);
  EXPECT_EQ(saved.own_folder(), kOwn);
  WriteGrants grants(saved.own_folder());
  grants.grant_folder("/srv/a");
  grants.grant_folder("/srv/b");
  ASSERT_TRUE(saved.save(grants).ok());
  EXPECT_EQ(platform.files.files.at(kOwn + "/save-folders.json"), encode_saved_folders({"/srv/b", "/srv/a"}));

  WriteGrants next_run(saved.own_folder());
  saved.load_into(next_run);
  // The order must survive the round trip. Granting the folders one by one in file order would
  // turn it into a, b, and the wrong ones would later drop off first.
  EXPECT_EQ(next_run.folders(), (std::vector<std::string>{"/srv/b", "/srv/a"}));
  EXPECT_TRUE(next_run.admits("/srv/a/x.pdf", false));
}

TEST(ScopeVariables, AreTheResolvedFoldersAndLeaveOutHomeAndMissingOnes) {
  // Overrides four folders, one for each outcome: a link that is followed, the home folder and the
  // root that are left out, and a lookup that fails.
  struct MachinePaths : test::FakePaths {
    Result<std::string> downloads_dir() override { return std::string("/home/u/dl-link"); }
    Result<std::string> desktop_dir() override { return std::string("/home/u"); }  // turned off
    Result<std::string> videos_dir() override { return Result<std::string>::failure("the user has no Videos folder"); }
    Result<std::string> pictures_dir() override { return std::string("/"); }
  };
  MachinePaths paths;
  test::FakeFileSystem files;
  files.links["/home/u/dl-link"] = "/data/downloads";
  const ScopeVariableValues expected{{"APPDATA", "/home/u/.local/share/cn.zentravo.assistant"},
                                     {"TEMP", "/tmp"},
                                     {"DOWNLOAD", "/data/downloads"},
                                     {"DOCUMENT", "/home/u/Documents"}};
  // The whole list is compared, so a desktop, video or picture entry that slipped in would fail
  // the test.
  EXPECT_EQ(scope_variables(paths, files), expected);
}

}  // namespace
}  // namespace vyt
