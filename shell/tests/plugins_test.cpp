/*
 * Sends the page's plugin commands through a CommandRouter to fake platform services and compares
 * the answers and the calls the fakes recorded. A call meets the permission set first, then the
 * plugin's checks of arguments and paths, and only then reaches a service. File work waits in a
 * queue of fake workers and its answer in a UI queue, so a test decides when each runs; choosers
 * and questions likewise wait until the test answers them. What the user chose is kept in the
 * write grants, which later fs calls consult.
 */
#include "plugins/plugins.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "files/scope_variables.h"
#include "plugins/autostart_plugin.h"
#include "plugins/dialog_plugin.h"
#include "plugins/fs_plugin.h"
#include "plugins/opener_plugin.h"
#include "plugins/path_plugin.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using nlohmann::json;
using test::Answer;
using test::capture;
using test::local_call;

// The shipped permission set, its folders those of the made-up machine of FakePaths.
class Plugins : public ::testing::Test {
 protected:
  // The path variables of the permission set are bound before the plugins are registered, so that
  // its scopes stand for folders of the fake machine. The plugins get references to the members
  // below, and all of these exist by the time this body runs.
  Plugins() : context_(test::fresh_context()), router_(context_.permissions) {
    context_.permissions.bind_variables(scope_variables(platform_.paths, platform_.files));
    register_plugins(router_, context_, platform_.services(), grants_, saved_folders_);
  }

  // Dispatches and runs whatever the call queued, as the UI loop would.
  Answer dispatch(const std::string& command, json args = json::object()) {
    Answer a = dispatch_only(command, std::move(args));
    // Runs the workers and then the UI answers they post. The count after it catches both a call
    // that was never answered and one that was answered twice.
    platform_.tasks.run_all();
    EXPECT_EQ(a.calls, 1) << command;
    return a;
  }
  // Leaves the queues alone, for tests that look at the state between the call and its work, or
  // that answer a chooser or question themselves.
  Answer dispatch_only(const std::string& command, json args = json::object()) {
    Answer a;
    router_.dispatch(local_call(command, std::move(args)), capture(a));
    return a;
  }

  // The order of these members matters. saved_folders_ is built from platform_ and router_ from
  // context_, and the router, which owns the plugins, comes last so that it is destroyed before
  // the services and grants they use.
  test::FakePlatform platform_;
  AppContext context_;
  // The folder given here is the app's own configuration folder, which stays closed to writes even
  // when a grant covers a folder above it.
  WriteGrants grants_{"/home/u/.config/cn.zentravo.assistant"};
  SavedFolders saved_folders_{platform_.paths, platform_.files};
  CommandRouter router_;
};

// --- path -------------------------------------------------------------------------------------

TEST_F(Plugins, PathFolders) {
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "AppData"}}).value,
            "/home/u/.local/share/cn.zentravo.assistant");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Home"}}).value, "/home/u");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Temp"}}).value, "/tmp");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Download"}}).value, "/home/u/Downloads");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Desktop"}}).value, "/home/u/Desktop");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Document"}}).value, "/home/u/Documents");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Picture"}}).value, "/home/u/Pictures");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "Video"}}).value, "/home/u/Videos");
  // Names are matched with their letter case, so "appdata" is not taken for "AppData".
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "appdata"}}).error, "unknown directory: appdata");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory").error,
            "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory");
  // The folder is asked for on each call: a change made after the plugins were registered already
  // shows in the next answer, and a missing folder becomes an error instead of an empty path.
  platform_.paths.app_data = std::nullopt;
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "AppData"}}).error, "no data folder");
}

TEST_F(Plugins, AppDataDirIsImplementedButNotGranted) {
  // The page must ask resolve_directory for the folder: the permission set has no app_data_dir.
  EXPECT_EQ(dispatch("plugin:path|app_data_dir").error, "Command plugin:path|app_data_dir not allowed by ACL");
  // Calls the plugin directly, past the router and its permission check, to show that the refusal
  // above comes from the permission set and not from a missing command.
  PathPlugin plugin(platform_.paths);
  Answer a;
  plugin.handle(local_call("plugin:path|app_data_dir"), {}, capture(a));
  EXPECT_EQ(a.value, "/home/u/.local/share/cn.zentravo.assistant");
}

TEST_F(Plugins, WindowIsFullscreenAnswersTheMainWindowsState) {
  EXPECT_EQ(dispatch("plugin:window|is_fullscreen").value, false);
  platform_.windows.fullscreen.insert("main");
  EXPECT_EQ(dispatch("plugin:window|is_fullscreen").value, true);
  // The fake fails by the name of the operation. The failed call is recorded too, which is why
  // three entries are expected below.
  platform_.windows.failing.insert("is_fullscreen");
  EXPECT_EQ(dispatch("plugin:window|is_fullscreen").error, "is_fullscreen failed");
  EXPECT_EQ(platform_.windows.calls, (std::vector<std::string>(3, "is_fullscreen main")));
}

struct JoinCase {
  std::vector<std::string> parts;
  const char* joined;
  friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.joined; }
};

class JoinPaths : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPaths, JoinsLikeThePage) { EXPECT_EQ(join_paths(GetParam().parts), GetParam().joined); }

// Slashes on both sides of a joint become one, while those at the end of the last part stay: "a//"
// and "//b//" give "a/b//". Empty parts are skipped, and so is a later part made of slashes alone,
// so "a" and "/" give "a". A leading "/" keeps the result absolute, and no parts at all give an
// empty string.
INSTANTIATE_TEST_SUITE_P(Parts, JoinPaths,
                         ::testing::Values(JoinCase{{"/a/", "/b"}, "/a/b"}, JoinCase{{"/a", "", "b"}, "/a/b"},
                                           JoinCase{{"/", "x"}, "/x"}, JoinCase{{"a//", "//b//"}, "a/b//"},
                                           JoinCase{{"a", "/"}, "a"}, JoinCase{{}, ""}, JoinCase{{"/"}, "/"},
                                           JoinCase{{"/tmp", "vyt-share", "a.pdf"}, "/tmp/vyt-share/a.pdf"}));

TEST_F(Plugins, PathJoinCommand) {
  EXPECT_EQ(dispatch("plugin:path|join", {{"paths", {"/tmp", "vyt-preview"}}}).value, "/tmp/vyt-preview");
}

TEST_F(Plugins, PathJoinRefusesPartsWithControlCharacters) {
  // The null is added through std::string(1, '\0') because a plain literal would end there. The
  // expected error quotes the part as JSON text, so a line feed appears in it as a backslash and
  // an n.
  for (const std::string& part : std::vector<std::string>{"a" + std::string(1, '\0') + "b", "a\nb", "\x1f", "a\x7f"}) {
    EXPECT_EQ(dispatch("plugin:path|join", {{"paths", {"/tmp", part}}}).error,
              "invalid args `paths` for command `join`: invalid value: string " + json(part).dump() +
                  ", expected a path without control characters")
        << json(part).dump();
  }
}

// --- fs ---------------------------------------------------------------------------------------

TEST_F(Plugins, FsWorkRunsOnThePoolAndAnswersOnTheUiThread) {
  platform_.files.files["/home/u/a.txt"] = "hello";
  Answer a = dispatch_only("plugin:fs|read_text_file", {{"path", "/home/u/a.txt"}});
  // The checks have passed, but the read itself is only queued: no file call is recorded until the
  // worker runs.
  EXPECT_FALSE(a.settled());
  EXPECT_TRUE(platform_.files.calls.empty());
  ASSERT_EQ(platform_.tasks.workers.size(), 1u);
  // The worker does the read and posts the result to the UI queue. The call is settled only when
  // that second queue runs, so the page's callback is not entered from a worker.
  platform_.tasks.workers.front()();
  platform_.tasks.workers.pop_front();
  EXPECT_FALSE(a.settled());  // the answer waits for the UI thread
  ASSERT_EQ(platform_.tasks.ui.size(), 1u);
  platform_.tasks.run_all();
  EXPECT_EQ(a.value, "hello");
}

TEST_F(Plugins, FsCommandsOfTheSessionFile) {
  const std::string dir = "/home/u/.local/share/cn.zentravo.assistant";
  // Commands without a result answer JSON null, which counts as a value and keeps success apart
  // from a call that has no answer yet.
  EXPECT_EQ(dispatch("plugin:fs|mkdir", {{"path", dir}, {"recursive", true}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", dir + "/auth.json"}, {"contents", "{}"}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|read_text_file", {{"path", dir + "/auth.json"}}).value, "{}");
  EXPECT_EQ(dispatch("plugin:fs|remove", {{"path", dir + "/auth.json"}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|read_text_file", {{"path", dir + "/auth.json"}}).error,
            "No such file or directory: " + dir + "/auth.json");
  // One file call for each command, in the order given. The last read is recorded although it
  // fails, so its error came from the file service and not from an earlier check.
  EXPECT_EQ(platform_.files.calls,
            (std::vector<std::string>{"mkdir " + dir + " recursive", "write_text_file " + dir + "/auth.json",
                                      "read_text_file " + dir + "/auth.json", "remove " + dir + "/auth.json",
                                      "read_text_file " + dir + "/auth.json"}));
}

TEST_F(Plugins, FsQueriesAndBytes) {
  const std::string d = "/home/u/Downloads";
  platform_.files.dirs.insert(d);
  EXPECT_EQ(dispatch("plugin:fs|write_file", {{"path", d + "/b.bin"}, {"data", {0, 1, 255}}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|write_file", {{"path", d + "/b.bin"}, {"data", {7}}, {"append", true}}).value, json(nullptr));
  // The first write leaves 00 01 ff and the appended one adds 07. The length 4 has to be given
  // because the data starts with a null byte, at which a plain literal would end.
  EXPECT_EQ(platform_.files.files.at(d + "/b.bin"), std::string("\x00\x01\xff\x07", 4));
  EXPECT_EQ(dispatch("plugin:fs|exists", {{"path", d + "/b.bin"}}).value, true);
  EXPECT_EQ(dispatch("plugin:fs|exists", {{"path", d + "/none"}}).value, false);
  EXPECT_EQ(dispatch("plugin:fs|stat", {{"path", d + "/b.bin"}}).value,
            json({{"isFile", true}, {"isDirectory", false}, {"isSymlink", false}, {"size", 4}, {"mtime", 1700000000000}}));
  EXPECT_EQ(dispatch("plugin:fs|read_dir", {{"path", d}}).value,
            json::array({{{"name", "b.bin"}, {"isFile", true}, {"isDirectory", false}, {"isSymlink", false}}}));
}

// Contents travel through the app scheme: the answer names a one-time address and the size.
TEST_F(Plugins, FsReadFileOffersAnAddress) {
  platform_.transfers.size = 41943040;
  // The read goes to the transfer service, not to the file service: this path is not among the
  // fake files, and the size is the one set above. The path also shows that the shipped set lets
  // reads go further than writes, which need a listed or granted place.
  EXPECT_EQ(dispatch("plugin:fs|read_file", {{"path", "/etc/hostname"}}).value,
            json({{"url", "vytapp://app/__io/read-token-1"}, {"size", 41943040}}));
  platform_.transfers.failing = "/etc/hostname: Permission denied (os error 13)";
  EXPECT_EQ(dispatch("plugin:fs|read_file", {{"path", "/etc/hostname"}}).error, "/etc/hostname: Permission denied (os error 13)");
  EXPECT_EQ(platform_.transfers.calls, (std::vector<std::string>{"read /etc/hostname", "read /etc/hostname"}));
}

struct FsRefusalCase {
  const char* name;
  const char* command;
  json args;
  std::string error;
  friend void PrintTo(const FsRefusalCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter to the Plugins fixture. TestWithParam would bring in a
// second ::testing::Test as a base.
class FsRefusal : public Plugins, public ::testing::WithParamInterface<FsRefusalCase> {};

// The queues are not run, so the error must be there when dispatch returns. An argument that
// cannot be used costs no worker and touches no file.
TEST_P(FsRefusal, AnswersBeforeAnyWork) {
  const Answer a = dispatch_only(GetParam().command, GetParam().args);
  EXPECT_EQ(a.error, GetParam().error);
  EXPECT_TRUE(platform_.tasks.workers.empty());
  EXPECT_TRUE(platform_.files.calls.empty());
}

// The path is judged first for control characters, then for being absolute: "a\rb" breaks both
// rules and is answered as forbidden. Bytes must lie in 0 to 255, so 300 is refused instead of
// being cut down to 44. The path with a null must be judged whole, since as a C string it would
// end at /home/u/a and hide the rest.
INSTANTIATE_TEST_SUITE_P(
    Calls, FsRefusal,
    ::testing::Values(
        FsRefusalCase{"relative_path", "plugin:fs|read_file", {{"path", "a/b"}}, "path must be absolute: a/b"},
        FsRefusalCase{"empty_path", "plugin:fs|stat", {{"path", ""}}, "path must be absolute: "},
        FsRefusalCase{"missing_path", "plugin:fs|remove", json::object(),
                      "invalid args `path` for command `remove`: command remove missing required key path"},
        FsRefusalCase{"path_not_text", "plugin:fs|exists", {{"path", 3}},
                      "invalid args `path` for command `exists`: invalid type: integer `3`, expected a string"},
        FsRefusalCase{"missing_contents", "plugin:fs|write_text_file", {{"path", "/tmp/a"}},
                      "invalid args `contents` for command `write_text_file`: command write_text_file missing required key contents"},
        FsRefusalCase{"bad_bytes", "plugin:fs|write_file", {{"path", "/tmp/a"}, {"data", {300}}},
                      "invalid args `data` for command `write_file`: invalid value: integer `300`, expected u8"},
        FsRefusalCase{"recursive_not_boolean", "plugin:fs|mkdir", {{"path", "/tmp/a"}, {"recursive", "yes"}},
                      "invalid args `recursive` for command `mkdir`: invalid type: string \"yes\", expected a boolean"},
        FsRefusalCase{"nul_in_path", "plugin:fs|read_file", {{"path", "/home/u/a" + std::string(1, '\0') + "/../../etc"}},
                      "forbidden path: /home/u/a" + std::string(1, '\0') + "/../../etc"},
        FsRefusalCase{"line_feed_in_path", "plugin:fs|write_text_file", {{"path", "/home/u/a\nb"}, {"contents", ""}},
                      "forbidden path: /home/u/a\nb"},
        FsRefusalCase{"tab_in_path", "plugin:fs|mkdir", {{"path", "/home/u/a\tb"}}, "forbidden path: /home/u/a\tb"},
        FsRefusalCase{"escape_in_path", "plugin:fs|stat", {{"path", "/home/u/\x1b[0m"}}, "forbidden path: /home/u/\x1b[0m"},
        FsRefusalCase{"delete_in_path", "plugin:fs|remove", {{"path", "/home/u/a\x7f"}}, "forbidden path: /home/u/a\x7f"},
        FsRefusalCase{"relative_with_control", "plugin:fs|exists", {{"path", "a\rb"}}, "forbidden path: a\rb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses a small permission set of its own, so the outcome depends on the allow and deny patterns
// written here and not on the shipped ones or on a grant.
TEST(FsPlugin, RefusesPathsOutsideItsScope) {
  const auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:fs|read_file": [{"context": "local", "windows": ["main"]}]},
    "globalScopes": {"fs": {"allow": [{"path": "/home/u/**"}], "deny": [{"path": "/home/u/.ssh/**"}]}}})");
  ASSERT_TRUE(set.ok());
  test::FakePlatform platform;
  platform.files.files["/home/u/a"] = "a";
  const WriteGrants grants;
  CommandRouter router(set.value());
  router.add_plugin("fs", std::make_unique<FsPlugin>(set.value(), platform.files, platform.tasks, grants,
                                                     platform.transfers, "vytapp://app"));
  // Three ways to be outside: no pattern allows the first path, a deny wins over the wider allow
  // for the second, and the third begins with /home/u/ as text but leads up to /etc/passwd.
  for (const char* path : {"/etc/passwd", "/home/u/.ssh/id_rsa", "/home/u/../../etc/passwd"}) {
    Answer a;
    router.dispatch(local_call("plugin:fs|read_file", {{"path", path}}), capture(a));
    EXPECT_EQ(a.error, "forbidden path: " + std::string(path));
  }
  EXPECT_TRUE(platform.tasks.workers.empty());
  Answer a;
  router.dispatch(local_call("plugin:fs|read_file", {{"path", "/home/u/a"}}), capture(a));
  platform.tasks.run_all();
  // The 5 is the fake transfer service's own size, not the length of the fake file, which holds
  // one byte.
  EXPECT_EQ(a.value, json({{"url", "vytapp://app/__io/read-token-1"}, {"size", 5}}));
  EXPECT_EQ(platform.transfers.calls, std::vector<std::string>{"read /home/u/a"});
}

TEST(FsPlugin, DecidesAndActsOnTheResolvedPath) {
  const auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:fs|read_file": [{"context": "local", "windows": ["main"]}],
                "plugin:fs|read_dir": [{"context": "local", "windows": ["main"]}],
                "plugin:fs|remove": [{"context": "local", "windows": ["main"]}],
                "plugin:fs|stat": [{"context": "local", "windows": ["main"]}]},
    "globalScopes": {"fs": {"allow": [{"path": "/home/u/docs/**"}]}}})");
  ASSERT_TRUE(set.ok());
  test::FakePlatform platform;
  // One link leads out of the allowed folder and the other stays within it, so the test can tell a
  // check of the resolved path from a refusal of links as such.
  platform.files.links["/home/u/docs/out"] = "/etc";
  platform.files.links["/home/u/docs/in"] = "/home/u/docs/sub";
  platform.files.files["/home/u/docs/a.txt"] = "a";
  const WriteGrants grants;
  CommandRouter router(set.value());
  router.add_plugin("fs", std::make_unique<FsPlugin>(set.value(), platform.files, platform.tasks, grants,
                                                     platform.transfers, "vytapp://app"));
  const auto run = [&](const std::string& command, const std::string& path) {
    Answer a;
    router.dispatch(local_call("plugin:fs|" + command, {{"path", path}}), capture(a));
    platform.tasks.run_all();
    return a;
  };
  // As text "out/.." is the docs folder; the system goes up from /etc.
  for (const auto& [command, path] : std::vector<std::pair<std::string, std::string>>{
           {"read_dir", "/home/u/docs/out/.."}, {"read_file", "/home/u/docs/out/passwd"},
           {"read_file", "/home/u/docs/out/../a.txt"}, {"stat", "/home/u/docs/out"}}) {
    // With out standing for /etc, "out/.." is the root folder, "out/passwd" is /etc/passwd and
    // "out/../a.txt" is /a.txt. All of these lie outside, though their text lies under docs. The
    // error names the path as the page wrote it, not the resolved one.
    EXPECT_EQ(run(command, path).error, "forbidden path: " + path) << command << " " << path;
  }
  EXPECT_TRUE(platform.files.calls.empty());
  EXPECT_TRUE(platform.transfers.calls.empty());

  // in stands for docs/sub, so going up from it gives docs again and the file is docs/a.txt. The
  // recorded transfer shows that the resolved path is the one acted on, so check and use cannot
  // mean different files.
  EXPECT_TRUE(run("read_file", "/home/u/docs/./in/../a.txt").value);
  // remove does not follow the last part of the path, unlike stat, which was refused for this same
  // path above.
  EXPECT_EQ(run("remove", "/home/u/docs/out").value, json(nullptr));  // the link itself lies in the scope
  EXPECT_EQ(platform.transfers.calls, std::vector<std::string>{"read /home/u/docs/a.txt"});
  EXPECT_EQ(platform.files.calls, std::vector<std::string>{"remove /home/u/docs/out"});
}

// --- fs: write handles and where writes may go --------------------------------------------------

TEST_F(Plugins, FsOpenAndCloseAWriteHandle) {
  const Answer opened = dispatch("plugin:fs|open", {{"path", "/home/u/Downloads/报告.pdf"},
                                                    {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
  // The answer names the handle twice: rid is what close takes, and the address carries the token
  // under which the contents are sent.
  EXPECT_EQ(opened.value, json({{"rid", 7}, {"path", "/home/u/Downloads/报告.pdf"}, {"url", "vytapp://app/__io/write-token"}}));
  dispatch("plugin:fs|open", {{"path", "/tmp/vyt-share/a.txt"},
                              {"options", {{"write", true}, {"createNew", true}, {"nextFreeName", true}}}});
  EXPECT_EQ(dispatch("plugin:fs|close", {{"rid", 7}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|close", {{"rid", 8}, {"discard", true}}).value, json(nullptr));
  EXPECT_EQ(platform_.transfers.calls,
            (std::vector<std::string>{"open /home/u/Downloads/报告.pdf create", "open /tmp/vyt-share/a.txt createNew nextFreeName",
                                      "close 7", "close 8 discard"}));
  platform_.transfers.failing = "/home/u/Downloads/x: No space left on device (os error 28)";
  // Closing can fail as well, for instance when the disk is full. The page must get that error, or
  // it would take an incomplete file for a saved one.
  EXPECT_EQ(dispatch("plugin:fs|close", {{"rid", 9}}).error, "/home/u/Downloads/x: No space left on device (os error 28)");
}

TEST_F(Plugins, FsOpenJudgesEveryFreeNameItTries) {
  dispatch("plugin:fs|open", {{"path", "/home/u/Downloads/a.pdf"},
                              {"options", {{"write", true}, {"createNew", true}, {"nextFreeName", true}}}});
  // The test used in the search for a free name. The path of the call was judged before the work
  // began, but a name such as a(1).pdf comes up only during the search and needs its own verdict.
  const WriteAdmits admits = platform_.transfers.last_admits;
  ASSERT_TRUE(admits);
  EXPECT_TRUE(admits("/home/u/Downloads/a(1).pdf"));
  EXPECT_FALSE(admits("/home/u/a(1).pdf"));
  grants_.grant_folder("/home/u");
  EXPECT_TRUE(admits("/home/u/a(1).pdf"));  // a later grant counts at once
  // The grant for /home/u covers this path as well, yet the app's own folder stays excluded.
  EXPECT_FALSE(admits("/home/u/.config/cn.zentravo.assistant/save-folders.json"));
}

// Like FsRefusal, but for the commands that work through the transfer service; it is that
// service's list of calls which has to stay empty here.
class FsOpenRefusal : public Plugins, public ::testing::WithParamInterface<FsRefusalCase> {};

TEST_P(FsOpenRefusal, AnswersBeforeAnyWork) {
  const Answer a = dispatch_only(GetParam().command, GetParam().args);
  EXPECT_EQ(a.error, GetParam().error);
  EXPECT_TRUE(platform_.tasks.workers.empty());
  EXPECT_TRUE(platform_.transfers.calls.empty());
}

#define INVALID_OPTIONS "invalid args `options` for command `open`: "
// Options that are valid by themselves, so a refusal in a case that uses them is due to its path.
const json kWrite = {{"write", true}, {"create", true}};

// A path that ends in a slash, "." or ".." names no file and is refused even within an allowed
// folder. "Downloads/../.profile" is judged by where it leads, which is the home folder. A rid
// must fit in 32 bits without a sign: 4294967296 is one more than the largest such number and must
// not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Calls, FsOpenRefusal,
    ::testing::Values(
        FsRefusalCase{"no_options", "plugin:fs|open", {{"path", "/tmp/a"}},
                      INVALID_OPTIONS "the shell opens files for writing only (write: true)"},
        FsRefusalCase{"not_for_writing", "plugin:fs|open", {{"path", "/tmp/a"}, {"options", {{"read", true}}}},
                      INVALID_OPTIONS "the shell opens files for writing only (write: true)"},
        FsRefusalCase{"options_not_an_object", "plugin:fs|open", {{"path", "/tmp/a"}, {"options", "w"}},
                      INVALID_OPTIONS "invalid type: string \"w\", expected a map"},
        FsRefusalCase{"flag_not_boolean", "plugin:fs|open", {{"path", "/tmp/a"}, {"options", {{"write", true}, {"createNew", 1}}}},
                      INVALID_OPTIONS "field `createNew`: invalid type: integer `1`, expected a boolean"},
        FsRefusalCase{"truncate_not_boolean", "plugin:fs|open",
                      {{"path", "/tmp/a"}, {"options", {{"write", true}, {"truncate", "yes"}}}},
                      INVALID_OPTIONS "field `truncate`: invalid type: string \"yes\", expected a boolean"},
        FsRefusalCase{"free_name_without_new", "plugin:fs|open",
                      {{"path", "/tmp/a"}, {"options", {{"write", true}, {"nextFreeName", true}}}},
                      INVALID_OPTIONS "nextFreeName needs createNew"},
        FsRefusalCase{"folder_path", "plugin:fs|open", {{"path", "/home/u/Downloads/"}, {"options", kWrite}},
                      "forbidden path: /home/u/Downloads/"},
        FsRefusalCase{"dot_dot", "plugin:fs|open", {{"path", "/home/u/Downloads/a/.."}, {"options", kWrite}},
                      "forbidden path: /home/u/Downloads/a/.."},
        FsRefusalCase{"dot", "plugin:fs|open", {{"path", "/home/u/Downloads/."}, {"options", kWrite}},
                      "forbidden path: /home/u/Downloads/."},
        FsRefusalCase{"shell_startup_file", "plugin:fs|open", {{"path", "/home/u/.bashrc"}, {"options", kWrite}},
                      "forbidden path: /home/u/.bashrc"},
        FsRefusalCase{"autostart_entry", "plugin:fs|open",
                      {{"path", "/home/u/.config/autostart/x.desktop"}, {"options", kWrite}},
                      "forbidden path: /home/u/.config/autostart/x.desktop"},
        FsRefusalCase{"up_and_out", "plugin:fs|open", {{"path", "/home/u/Downloads/../.profile"}, {"options", kWrite}},
                      "forbidden path: /home/u/Downloads/../.profile"},
        FsRefusalCase{"relative", "plugin:fs|open", {{"path", "a.txt"}, {"options", kWrite}}, "path must be absolute: a.txt"},
        FsRefusalCase{"no_rid", "plugin:fs|close", json::object(),
                      "invalid args `rid` for command `close`: command close missing required key rid"},
        FsRefusalCase{"negative_rid", "plugin:fs|close", {{"rid", -1}},
                      "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
        FsRefusalCase{"rid_too_large", "plugin:fs|close", {{"rid", 4294967296}},
                      "invalid args `rid` for command `close`: invalid value: integer `4294967296`, expected u32"},
        FsRefusalCase{"rid_as_text", "plugin:fs|close", {{"rid", "1"}},
                      "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32"},
        FsRefusalCase{"discard_not_boolean", "plugin:fs|close", {{"rid", 1}, {"discard", 1}},
                      "invalid args `discard` for command `close`: invalid type: integer `1`, expected a boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- dialog: the file choosers and what they open for writing -----------------------------------

TEST_F(Plugins, SaveDialogGrantsTheChosenFileForThisRun) {
  const Answer a = dispatch_only("plugin:dialog|save", {{"defaultPath", "报告.pdf"}});
  ASSERT_EQ(platform_.dialogs.choosers.size(), 1u);
  // The reference stays good to the end of the test because none of the later calls opens another
  // chooser.
  const auto& shown = platform_.dialogs.choosers[0];
  EXPECT_EQ(shown.kind, "save");
  EXPECT_EQ(shown.title, "保存文件");
  EXPECT_EQ(shown.folder, "/home/u/Downloads");
  EXPECT_EQ(shown.name, "报告.pdf");
  EXPECT_FALSE(a.settled());
  const std::string outside = "/home/u/归档/年终";
  // The same write is tried before and after the user's choice: asking for the chooser opens
  // nothing, the answer does.
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", outside}, {"contents", "x"}}).error, "forbidden path: " + outside);
  shown.answer(outside);
  EXPECT_EQ(a.value, outside);
  // The chosen path, and the same with the default name's extension, which the page adds.
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", outside}, {"contents", "x"}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|open", {{"path", outside + ".pdf"}, {"options", kWrite}}).error, std::nullopt);
  // The grant is for exact names. Another extension on the chosen name stays closed, and so does
  // another file beside it; the folder itself cannot be removed either, as the next check shows.
  for (const std::string& other : {outside + ".txt", std::string("/home/u/归档/other.pdf")}) {
    EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", other}, {"contents", "x"}}).error, "forbidden path: " + other);
  }
  EXPECT_EQ(dispatch("plugin:fs|remove", {{"path", "/home/u/归档"}, {"recursive", true}}).error, "forbidden path: /home/u/归档");
}

TEST_F(Plugins, SaveDialogStartsWhereTheDefaultPathSays) {
  struct Case {
    json args;
    const char* title;
    const char* folder;
    const char* name;
  };
  // An absolute default path is split into folder and name, and "/a.txt" must give "/" rather than
  // an empty folder. Of a relative path only the last part is used: "sub/b.md" starts in Downloads
  // with the name b.md. Without a default path the name stays empty.
  const Case cases[] = {
      {json::object(), "保存文件", "/home/u/Downloads", ""},
      {{{"defaultPath", "/home/u/Documents/a.txt"}, {"title", "导出"}}, "导出", "/home/u/Documents", "a.txt"},
      {{{"defaultPath", "/a.txt"}}, "保存文件", "/", "a.txt"},
      {{{"defaultPath", "sub/b.md"}}, "保存文件", "/home/u/Downloads", "b.md"},
  };
  for (const Case& c : cases) {
    // Earlier choosers are left unanswered and dropped, so index 0 is the one this case opened.
    platform_.dialogs.choosers.clear();
    dispatch_only("plugin:dialog|save", c.args);
    ASSERT_EQ(platform_.dialogs.choosers.size(), 1u) << c.args.dump();
    EXPECT_EQ(platform_.dialogs.choosers[0].title, c.title) << c.args.dump();
    EXPECT_EQ(platform_.dialogs.choosers[0].folder, c.folder) << c.args.dump();
    EXPECT_EQ(platform_.dialogs.choosers[0].name, c.name) << c.args.dump();
  }
  // A user without a Downloads folder still gets a chooser: the failure is not passed on, and the
  // chooser starts in the home folder.
  struct NoDownloads : test::FakePaths {
    Result<std::string> downloads_dir() override { return Result<std::string>::failure("the user has no Downloads folder"); }
  } paths;
  EXPECT_EQ(save_dialog_start(std::string("a.txt"), paths).folder, "/home/u");
}

TEST_F(Plugins, CancelledChoosersAnswerNullAndGrantNothing) {
  // A cancelled chooser is no error; the page gets null. The save case suggests /home/u/a.txt and
  // the write below tries that same path, so a suggestion alone must not count as a choice.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"plugin:dialog|save", {{"defaultPath", "/home/u/a.txt"}}}, {"plugin:dialog|open", {{"directory", true}}}}) {
    const Answer a = dispatch_only(command, args);
    platform_.dialogs.choosers.back().answer(std::nullopt);
    platform_.tasks.run_all();
    EXPECT_EQ(a.value, json(nullptr)) << command;
  }
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", "/home/u/a.txt"}, {"contents", "x"}}).error,
            "forbidden path: /home/u/a.txt");
  EXPECT_TRUE(grants_.folders().empty());
  // A cancelled choice must not even write an empty list of remembered folders.
  EXPECT_EQ(platform_.files.files.count("/home/u/.config/cn.zentravo.assistant/save-folders.json"), 0u);
}

TEST_F(Plugins, APickedFolderBecomesWritableAndIsRemembered) {
  const Answer a = dispatch_only("plugin:dialog|open", {{"directory", true}, {"title", "选择文件保存目录"},
                                                         {"defaultPath", "/home/u/Documents"}});
  ASSERT_EQ(platform_.dialogs.choosers.size(), 1u);
  EXPECT_EQ(platform_.dialogs.choosers[0].kind, "folder");
  EXPECT_EQ(platform_.dialogs.choosers[0].title, "选择文件保存目录");
  EXPECT_EQ(platform_.dialogs.choosers[0].folder, "/home/u/Documents");
  platform_.dialogs.choosers[0].answer("/srv/导出");
  platform_.tasks.run_all();
  EXPECT_EQ(a.value, "/srv/导出");
  // The picked folder is written to the app's configuration folder, in the format
  // encode_saved_folders gives. Comparing against that function keeps the test free of the
  // format's details.
  EXPECT_EQ(platform_.files.files.at("/home/u/.config/cn.zentravo.assistant/save-folders.json"),
            encode_saved_folders({"/srv/导出"}));
  EXPECT_EQ(dispatch("plugin:fs|mkdir", {{"path", "/srv/导出"}, {"recursive", true}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", "/srv/导出/a/b.txt"}, {"contents", "x"}}).value, json(nullptr));
  // The grant covers making the folder again and writing at any depth below it, but not removing
  // the folder itself, whose place was the user's choice.
  EXPECT_EQ(dispatch("plugin:fs|remove", {{"path", "/srv/导出"}, {"recursive", true}}).error, "forbidden path: /srv/导出");
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", "/srv/other"}, {"contents", "x"}}).error, "forbidden path: /srv/other");
}

TEST_F(Plugins, TheRememberedFolderListStaysOutOfReachEvenUnderAPickedFolder) {
  const Answer a = dispatch_only("plugin:dialog|open", {{"directory", true}});
  EXPECT_EQ(platform_.dialogs.choosers.back().title, "选择文件夹");
  platform_.dialogs.choosers.back().answer("/home/u");
  platform_.tasks.run_all();
  EXPECT_EQ(a.value, "/home/u");
  // This folder lies under the picked /home/u. It is kept apart because the list in it records
  // what the user picked, and only the user's choice may change it.
  const std::string own = "/home/u/.config/cn.zentravo.assistant";
  // Each writing command is tried on its own, since one that skipped the check would be enough to
  // change the list. Removing the folder around the file and making a new one beside it count too.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"plugin:fs|write_text_file", {{"path", own + "/save-folders.json"}, {"contents", R"({"folders": ["/"]})"}}},
           {"plugin:fs|write_file", {{"path", own + "/save-folders.json"}, {"data", {1}}, {"append", true}}},
           {"plugin:fs|open", {{"path", own + "/save-folders.json"}, {"options", kWrite}}},
           {"plugin:fs|remove", {{"path", own}, {"recursive", true}}},
           {"plugin:fs|mkdir", {{"path", own + "/x"}, {"recursive", true}}}}) {
    // args is const here, where operator[] must not be used with a missing key, so each case has
    // to carry a path.
    EXPECT_EQ(dispatch(command, args).error, "forbidden path: " + args["path"].get<std::string>()) << command;
  }
  EXPECT_EQ(platform_.files.files.at(own + "/save-folders.json"), encode_saved_folders({"/home/u"}));
  // What the user opened is open, the rest of the home folder included.
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", "/home/u/.config/other.conf"}, {"contents", "x"}}).value,
            json(nullptr));
}

TEST_F(Plugins, TheFolderPickerChoosesOneFolder) {
  // A missing directory flag counts as false and gets the same answer as an explicit one. A value
  // of the wrong type is reported as such instead of being read as true or false.
  const std::pair<json, const char*> cases[] = {
      {json::object(), "invalid args `directory` for command `open`: only a folder can be chosen (directory: true)"},
      {{{"directory", false}}, "invalid args `directory` for command `open`: only a folder can be chosen (directory: true)"},
      {{{"directory", true}, {"multiple", true}}, "invalid args `multiple` for command `open`: one folder is chosen at a time"},
      {{{"directory", "yes"}}, "invalid args `directory` for command `open`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(dispatch("plugin:dialog|open", args).error, error) << args.dump();
  // All four were refused before anything appeared on the user's screen.
  EXPECT_TRUE(platform_.dialogs.choosers.empty());
}

// --- share ------------------------------------------------------------------------------------

TEST_F(Plugins, ThereIsNoShareSheet) {
  // The page can ask first and offer another way. If it calls share regardless, it gets an error
  // and is not left waiting.
  EXPECT_EQ(dispatch("plugin:share|can_share").value, false);
  EXPECT_EQ(dispatch("plugin:share|share", {{"files", {"/tmp/a.pdf"}}}).error, "share sheet is not available on this platform");
}

// --- opener -----------------------------------------------------------------------------------

TEST_F(Plugins, OpenerOpensTheFourSchemesAndFiles) {
  for (const char* url : {"https://example.com/", "http://example.com/", "mailto:a@b.c", "tel:10086"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).value, json(nullptr)) << url;
  }
  EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", "/tmp/vyt-preview/a.docx"}}).value, json(nullptr));
  // The fake notes how each item was opened, as url or as path, so the order and the kind are
  // checked together.
  EXPECT_EQ(platform_.opener.opened,
            (std::vector<std::string>{"url https://example.com/", "url http://example.com/", "url mailto:a@b.c",
                                      "url tel:10086", "path /tmp/vyt-preview/a.docx"}));
}

// A handler that opened nothing rejects the page's call with its text: never an opened page.
TEST_F(Plugins, OpenerPassesTheHandlersFailureOn) {
  platform_.opener.failure = "xdg-open 未能打开（退出状态 3）";
  EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", "https://example.com/pay"}}).error, *platform_.opener.failure);
  EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", "/tmp/vyt-preview/a.docx"}}).error, *platform_.opener.failure);
}

TEST_F(Plugins, OpenerRefusesOtherSchemes) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vytapp://app/index.html"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).error, "Not allowed to open url " + std::string(url));
  }
  EXPECT_TRUE(platform_.opener.opened.empty());
}

struct UrlRefusalCase {
  const char* name;
  // A std::string and not a C string, because one of the addresses holds a null in its middle.
  std::string url;
  friend void PrintTo(const UrlRefusalCase& c, std::ostream* os) { *os << c.name; }
};

class OpenerUrlRefusal : public Plugins, public ::testing::WithParamInterface<UrlRefusalCase> {};

TEST_P(OpenerUrlRefusal, NeverReachesTheSystemOpener) {
  // The error repeats the address unchanged, its control characters included, and the system
  // opener is not called.
  EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", GetParam().url}}).error, "Not allowed to open url " + GetParam().url);
  EXPECT_TRUE(platform_.opener.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerUrlRefusal,
    ::testing::Values(
        UrlRefusalCase{"space", "https://example.com/a b"},
        UrlRefusalCase{"trailing_space", "https://example.com/ "},
        UrlRefusalCase{"tab", "https://example.com/\tx"},
        UrlRefusalCase{"line_feed", "https://example.com/\n--new-window"},
        UrlRefusalCase{"carriage_return", "http://example.com/\r"},
        UrlRefusalCase{"nul", "https://example.com/" + std::string(1, '\0') + "x"},
        UrlRefusalCase{"delete", "https://example.com/\x7f"},
        UrlRefusalCase{"c1_control", "https://example.com/\u0085x"},
        UrlRefusalCase{"no_break_space", "https://example.com/\u00a0x"},
        UrlRefusalCase{"ideographic_space", "https://example.com/\u3000x"},
        UrlRefusalCase{"line_separator", "mailto:a@b.c\u2028"},
        UrlRefusalCase{"em_space", "tel:100\u200386"},
        UrlRefusalCase{"right_to_left_override", "https://example.com/\u202Egpj.exe"},
        UrlRefusalCase{"left_to_right_embedding", "https://example.com/\u202Ax"},
        UrlRefusalCase{"pop_directional_formatting", "mailto:a@b.c\u202C"},
        UrlRefusalCase{"right_to_left_isolate", "https://\u2067example.com/"},
        UrlRefusalCase{"pop_directional_isolate", "tel:10086\u2069"},
        UrlRefusalCase{"right_to_left_mark", "https://example.com/\u200Fx"},
        UrlRefusalCase{"arabic_letter_mark", "https://example.com/\u061Cx"},
        UrlRefusalCase{"mailto_attach", "mailto:a@b.c?attach=/home/u/.ssh/id_rsa"},
        UrlRefusalCase{"mailto_attachment", "mailto:a@b.c?subject=hi&attachment=file:///etc/passwd"},
        UrlRefusalCase{"mailto_attach_upper_case", "mailto:a@b.c?Subject=x&ATTACH=/etc/passwd"},
        UrlRefusalCase{"mailto_attach_percent_encoded", "mailto:a@b.c?%61ttach=/etc/passwd"},
        UrlRefusalCase{"mailto_attachment_percent_encoded_upper", "mailto:a@b.c?body=x&%41TTACHMENT=/etc/passwd"},
        UrlRefusalCase{"mailto_attach_encoded_twice", "mailto:a@b.c?%2561ttach=/etc/passwd"},
        UrlRefusalCase{"mailto_attach_behind_encoded_question_mark", "mailto:a@b.c%3Fattach=/etc/passwd"},
        UrlRefusalCase{"mailto_attach_after_encoded_ampersand", "mailto:a@b.c?subject=x%26attach=/etc/passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plugins, OpenerOpensMailAddressesWithoutAttachments) {
  // The word counts only as the key of a mail query: as a value, in the text, in the address or in
  // a web address it is harmless. Percent-encoded blanks and non-ASCII text pass as well, while
  // the raw characters are refused.
  for (const char* url : {"mailto:a@b.c?subject=%E9%99%84%E4%BB%B6&body=attach%20nothing",
                          "mailto:a@b.c?subject=attachment", "mailto:attach@b.c", "https://example.com/a%20b?attach=1"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).value, json(nullptr)) << url;
  }
  EXPECT_EQ(platform_.opener.opened.size(), 4u);
}

TEST_F(Plugins, OpenerOpensTheResolvedPathAndRefusesControlCharacters) {
  platform_.files.links["/tmp/vyt-preview/current"] = "/tmp/vyt-preview/2024/a.docx";
  EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", "/tmp/vyt-preview/./current"}}).value, json(nullptr));
  // The system gets the file the link leads to and not the link, so what was checked is also what
  // is opened.
  EXPECT_EQ(platform_.opener.opened, std::vector<std::string>{"path /tmp/vyt-preview/2024/a.docx"});
  // The null case shows why the whole text is examined: as a C string it would end at /tmp/a.docx
  // and the ".sh" behind it would go unseen.
  for (const std::string& path : std::vector<std::string>{"/tmp/a\nb.docx", "/tmp/a.docx" + std::string(1, '\0') + ".sh",
                                                         "/tmp/\x1b]0;x\x07.docx"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", path}}).error, "Not allowed to open path " + path);
  }
  EXPECT_EQ(platform_.opener.opened.size(), 1u);
}

TEST(OpenerPlugin, APathLeavingTheScopeThroughALinkIsNotOpened) {
  // The entry for the command points by number to its own scope, listed under "1". The fs tests
  // above use a scope shared by the whole plugin instead.
  const auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:opener|open_path": [{"context": "local", "windows": ["main"], "scope": 1}]},
    "scopes": {"1": {"allow": [{"path": "/tmp/vyt-preview/**"}]}}})");
  ASSERT_TRUE(set.ok());
  test::FakePlatform platform;
  platform.files.links["/tmp/vyt-preview/evil"] = "/usr/bin";
  CommandRouter router(set.value());
  router.add_plugin("opener", std::make_unique<OpenerPlugin>(set.value(), platform.opener, platform.files));
  // With evil standing for /usr/bin, the first path is /usr/bin/xterm and the second /usr/lib/x.
  // Read as text, the second would be /tmp/vyt-preview/lib/x and would match the pattern.
  for (const std::string path : {"/tmp/vyt-preview/evil/xterm", "/tmp/vyt-preview/evil/../lib/x"}) {
    Answer a;
    router.dispatch(local_call("plugin:opener|open_path", {{"path", path}}), capture(a));
    EXPECT_EQ(a.error, "Not allowed to open path " + path);
  }
  EXPECT_TRUE(platform.opener.opened.empty());
}

TEST_F(Plugins, OpenerTakesOnlyFilePathsAsPaths) {
  // Addresses must go through open_url's list, not around it.
  for (const char* path : {"ssh://host/x", "file:///etc/passwd", "smb://server/share", "relative/a.docx", ""}) {
    // An address has no leading slash, so it is treated as any relative path; the empty string
    // gets the same answer.
    EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", path}}).error, "path must be absolute: " + std::string(path));
  }
  EXPECT_TRUE(platform_.opener.opened.empty());
}

// --- dialog -----------------------------------------------------------------------------------

TEST_F(Plugins, AlertAnswersAtOnceWithoutWaitingForTheBox) {
  const Answer a = dispatch_only("plugin:dialog|message", {{"message", "已保存"}});
  // The answer is there without running a queue, so the page goes on while the box is still open.
  // Title and kind were left out of the call, so their defaults show up below.
  EXPECT_EQ(a.value, json(nullptr));
  ASSERT_EQ(platform_.dialogs.messages.size(), 1u);
  EXPECT_EQ(platform_.dialogs.messages[0].title, "岚序小助");
  EXPECT_EQ(platform_.dialogs.messages[0].text, "已保存");
  EXPECT_EQ(platform_.dialogs.messages[0].kind, MessageKind::Info);
  dispatch("plugin:dialog|message", {{"message", "x"}, {"title", "T"}, {"kind", "error"}});
  EXPECT_EQ(platform_.dialogs.messages[1].title, "T");
  EXPECT_EQ(platform_.dialogs.messages[1].kind, MessageKind::Error);
  EXPECT_EQ(dispatch("plugin:dialog|message").error,
            "invalid args `message` for command `message`: command message missing required key message");
}

TEST_F(Plugins, ConfirmAnswersWithTheUsersChoice) {
  for (const bool choice : {true, false}) {
    const Answer a = dispatch_only("plugin:dialog|confirm", {{"message", "删除这个会话？"}});
    EXPECT_FALSE(a.settled());
    ASSERT_FALSE(platform_.dialogs.pending_answers.empty());
    const auto& q = platform_.dialogs.questions.back();
    EXPECT_EQ(q.text, "删除这个会话？");
    EXPECT_EQ(q.title, "岚序小助");
    EXPECT_EQ(q.ok_label, "确定");
    EXPECT_EQ(q.cancel_label, "取消");
    // The call stays open until the user decides. back() picks the question of this round, since
    // the one from the round before is still in the list. Refusing is an ordinary answer of false,
    // not an error.
    platform_.dialogs.pending_answers.back()(choice);
    EXPECT_EQ(a.value, choice);
  }
}

// --- autostart --------------------------------------------------------------------------------

struct ExecCase {
  const char* path;
  const char* written;
  friend void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.path; }
};

class ExecArgument : public ::testing::TestWithParam<ExecCase> {};

// Two layers of escaping apply in turn. Quoting puts a backslash before a double quote, backtick,
// dollar sign or backslash, and writing the result as a string value doubles each backslash.
TEST_P(ExecArgument, IsQuotedThenEscapedAsAString) { EXPECT_EQ(exec_argument(GetParam().path), GetParam().written); }

// For /a"b, quoting gives \" and the string layer makes it \\", so two backslashes end up in the
// file; a backslash in the path ends up as four. The line feed is touched by the second layer
// alone and becomes one backslash and an n. A percent sign is doubled because a single one starts
// a field code in an Exec line.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecArgument,
    ::testing::Values(ExecCase{"/opt/vyt/vyt-assistant", R"("/opt/vyt/vyt-assistant")"},
                      ExecCase{"/home/u/My Apps/vyt", R"("/home/u/My Apps/vyt")"},
                      ExecCase{"/a\"b", R"("/a\\"b")"}, ExecCase{"/a`b", R"("/a\\`b")"},
                      ExecCase{"/a$HOME", R"("/a\\$HOME")"},
                      ExecCase{"/a\\b", R"("/a\\\\b")"}, ExecCase{"/100%/x", R"("/100%%/x")"},
                      ExecCase{"/岚序/vyt", R"("/岚序/vyt")"}, ExecCase{"/a\nb", R"("/a\nb")"}));

TEST(AutostartEntry, StartsTheExecutableWithTheAutostartArgument) {
  // The path stands in quotes although nothing in it needs them, while the plain argument after it
  // is written bare.
  EXPECT_EQ(autostart_entry(test::shipped_context().config, "/opt/vyt/vyt-assistant"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=岚序小助\n"
            "Comment=岚序小助 - AI Agent Desktop Client\n"
            "Exec=\"/opt/vyt/vyt-assistant\" --autostart\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST_F(Plugins, AutostartEnableQueryDisable) {
  const std::string entry = "/home/u/.config/autostart/cn.zentravo.assistant.desktop";
  platform_.paths.executable = "/home/u/My Apps/vyt-assistant";
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
  EXPECT_EQ(dispatch("plugin:autostart|enable").value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, true);
  // The path has a blank in it, so the entry is right only if the executable was quoted on its way
  // into the file.
  EXPECT_EQ(platform_.files.files.at(entry), autostart_entry(test::shipped_context().config, "/home/u/My Apps/vyt-assistant"));
  // A new account may lack the autostart folder, so enable makes it together with its parents; the
  // index pins how early among the recorded calls this happens.
  EXPECT_NE(platform_.files.calls[1].find("mkdir /home/u/.config/autostart recursive"), std::string::npos);
  EXPECT_EQ(dispatch("plugin:autostart|disable").value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
  EXPECT_EQ(platform_.files.files.count(entry), 0u);
  EXPECT_EQ(dispatch("plugin:autostart|disable").value, json(nullptr));  // already off
}

TEST(AutostartEntry, IsOnUnlessTheDesktopSwitchedItOff) {
  const std::string ours = autostart_entry(test::shipped_context().config, "/opt/vyt/vyt-assistant");
  // true and 1 mean the same, as do false and 0, and blanks around the equals sign or a carriage
  // return at the end do not matter. An entry is on unless a key says otherwise, and a false added
  // after our own true line switches it off. Keys count only within the [Desktop Entry] group, so
  // a Hidden before it or in a later group has no effect.
  const std::pair<std::string, bool> cases[] = {
      {ours, true},
      {"[Desktop Entry]\nExec=vyt\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = 1\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", false},
      {ours + "X-GNOME-Autostart-enabled=false\n", false},
      {ours + "Hidden=true\n", false},
      // another group's keys, comments, other letter cases and localised keys say nothing of the entry
      {"[Desktop Entry]\nExec=vyt\n[Desktop Action quit]\nHidden=true\n", true},
      {"[Desktop Entry]\n# Hidden=true\n", true},
      {"[Desktop Entry]\nhidden=true\nHidden[zh_CN]=true\n", true},
      {"Hidden=true\n[Desktop Entry]\nExec=vyt\n", true},
  };
  for (const auto& [text, enabled] : cases) EXPECT_EQ(autostart_entry_enabled(text), enabled) << text;
}

TEST_F(Plugins, AutostartAnswersWhatTheEntrySays) {
  const std::string entry = "/home/u/.config/autostart/cn.zentravo.assistant.desktop";
  platform_.paths.executable = "/opt/vyt/vyt-assistant";
  EXPECT_EQ(dispatch("plugin:autostart|enable").value, json(nullptr));
  // The desktop's startup settings switch an entry off in its file and keep it.
  platform_.files.files[entry] += "X-GNOME-Autostart-enabled=false\n";
  // The file is still there, so its mere existence must not be taken for being enabled.
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
  // enable writes the entry anew and does not stop at the file it finds; otherwise the added line
  // would stay and keep autostart off.
  EXPECT_EQ(dispatch("plugin:autostart|enable").value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, true);
  platform_.files.files[entry] = "[Desktop Entry]\nType=Application\nExec=vyt --autostart\nHidden=true\n";
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
}

TEST_F(Plugins, AutostartIsOffWhileTheDesktopCannotLoadTheEntry) {
  const std::string entry = "/home/u/.config/autostart/cn.zentravo.assistant.desktop";
  EXPECT_EQ(dispatch("plugin:autostart|enable").value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, true);
  // The text of the entry is unchanged and still says on. The answer must also follow whether the
  // desktop can load the entry, or the page would show a setting that has no effect.
  platform_.entries_refused.insert(entry);
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
}

TEST(AutostartEntry, AProgramWhosePathHoldsAPercentSignStartsThroughTheShell) {
  // Here the path moves from the place of the program to an argument of sh, with its percent sign
  // doubled. Once both layers of escaping are undone, the script reads exec "$0" "$@": $0 is the
  // path, $@ holds the arguments after it, and exec puts the program in the shell's place. Paths
  // without a percent sign are started directly, as the next check shows.
  EXPECT_EQ(exec_line("/home/u/100%/vyt-assistant", "--autostart"),
            R"(/bin/sh -c "exec \\"\\$0\\" \\"\\$@\\"" "/home/u/100%%/vyt-assistant" --autostart)");
  EXPECT_EQ(exec_line("/home/u/My Apps/vyt-assistant", "--autostart"), R"("/home/u/My Apps/vyt-assistant" --autostart)");
  // An argument with a blank is quoted so that it stays one argument; --autostart needs no quotes
  // and gets none.
  EXPECT_EQ(exec_line("/opt/vyt", "two words"), R"("/opt/vyt" "two words")");
}

}  // namespace
}  // namespace vyt
