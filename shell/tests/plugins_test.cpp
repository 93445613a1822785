#include "plugins/plugins.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "plugins/autostart_plugin.h"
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

class Plugins : public ::testing::Test {
 protected:
  Plugins() : router_(test::shipped_context().permissions) {
    register_plugins(router_, test::shipped_context(), platform_.services());
  }

  // Dispatches and runs whatever the call queued, as the UI loop would.
  Answer dispatch(const std::string& command, json args = json::object()) {
    Answer a = dispatch_only(command, std::move(args));
    platform_.tasks.run_all();
    EXPECT_EQ(a.calls, 1) << command;
    return a;
  }
  Answer dispatch_only(const std::string& command, json args = json::object()) {
    Answer a;
    router_.dispatch(local_call(command, std::move(args)), capture(a));
    return a;
  }

  test::FakePlatform platform_;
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
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "appdata"}}).error, "unknown directory: appdata");
  EXPECT_EQ(dispatch("plugin:path|resolve_directory").error,
            "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory");
  platform_.paths.app_data = std::nullopt;
  EXPECT_EQ(dispatch("plugin:path|resolve_directory", {{"directory", "AppData"}}).error, "no data folder");
}

TEST_F(Plugins, AppDataDirIsImplementedButNotGranted) {
  // The page must ask resolve_directory for the folder: the permission set has no app_data_dir.
  EXPECT_EQ(dispatch("plugin:path|app_data_dir").error, "Command plugin:path|app_data_dir not allowed by ACL");
  PathPlugin plugin(platform_.paths);
  Answer a;
  plugin.handle(local_call("plugin:path|app_data_dir"), {}, capture(a));
  EXPECT_EQ(a.value, "/home/u/.local/share/cn.zentravo.assistant");
}

struct JoinCase {
  std::vector<std::string> parts;
  const char* joined;
  friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.joined; }
};

class JoinPaths : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPaths, JoinsLikeThePage) { EXPECT_EQ(join_paths(GetParam().parts), GetParam().joined); }

INSTANTIATE_TEST_SUITE_P(Parts, JoinPaths,
                         ::testing::Values(JoinCase{{"/a/", "/b"}, "/a/b"}, JoinCase{{"/a", "", "b"}, "/a/b"},
                                           JoinCase{{"/", "x"}, "/x"}, JoinCase{{"a//", "//b//"}, "a/b//"},
                                           JoinCase{{"a", "/"}, "a"}, JoinCase{{}, ""}, JoinCase{{"/"}, "/"},
                                           JoinCase{{"/tmp", "vyt-share", "a.pdf"}, "/tmp/vyt-share/a.pdf"}));

TEST_F(Plugins, PathJoinCommand) {
  EXPECT_EQ(dispatch("plugin:path|join", {{"paths", {"/tmp", "vyt-preview"}}}).value, "/tmp/vyt-preview");
}

TEST_F(Plugins, PathJoinRefusesPartsWithControlCharacters) {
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
  EXPECT_FALSE(a.settled());
  EXPECT_TRUE(platform_.files.calls.empty());
  ASSERT_EQ(platform_.tasks.workers.size(), 1u);
  platform_.tasks.workers.front()();
  platform_.tasks.workers.pop_front();
  EXPECT_FALSE(a.settled());  // the answer waits for the UI thread
  ASSERT_EQ(platform_.tasks.ui.size(), 1u);
  platform_.tasks.run_all();
  EXPECT_EQ(a.value, "hello");
}

TEST_F(Plugins, FsCommandsOfTheSessionFile) {
  const std::string dir = "/home/u/.local/share/cn.zentravo.assistant";
  EXPECT_EQ(dispatch("plugin:fs|mkdir", {{"path", dir}, {"recursive", true}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|write_text_file", {{"path", dir + "/auth.json"}, {"contents", "{}"}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|read_text_file", {{"path", dir + "/auth.json"}}).value, "{}");
  EXPECT_EQ(dispatch("plugin:fs|remove", {{"path", dir + "/auth.json"}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|read_text_file", {{"path", dir + "/auth.json"}}).error,
            "No such file or directory: " + dir + "/auth.json");
  EXPECT_EQ(platform_.files.calls,
            (std::vector<std::string>{"mkdir " + dir + " recursive", "write_text_file " + dir + "/auth.json",
                                      "read_text_file " + dir + "/auth.json", "remove " + dir + "/auth.json",
                                      "read_text_file " + dir + "/auth.json"}));
}

TEST_F(Plugins, FsQueriesAndBytes) {
  platform_.files.dirs.insert("/d");
  EXPECT_EQ(dispatch("plugin:fs|write_file", {{"path", "/d/b.bin"}, {"data", {0, 1, 255}}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|write_file", {{"path", "/d/b.bin"}, {"data", {7}}, {"append", true}}).value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:fs|read_file", {{"path", "/d/b.bin"}}).value, json({0, 1, 255, 7}));
  EXPECT_EQ(dispatch("plugin:fs|exists", {{"path", "/d/b.bin"}}).value, true);
  EXPECT_EQ(dispatch("plugin:fs|exists", {{"path", "/d/none"}}).value, false);
  EXPECT_EQ(dispatch("plugin:fs|stat", {{"path", "/d/b.bin"}}).value,
            json({{"isFile", true}, {"isDirectory", false}, {"isSymlink", false}, {"size", 4}, {"mtime", 1700000000000}}));
  EXPECT_EQ(dispatch("plugin:fs|read_dir", {{"path", "/d"}}).value,
            json::array({{{"name", "b.bin"}, {"isFile", true}, {"isDirectory", false}, {"isSymlink", false}}}));
}

struct FsRefusalCase {
  const char* name;
  const char* command;
  json args;
  std::string error;
  friend void PrintTo(const FsRefusalCase& c, std::ostream* os) { *os << c.name; }
};

class FsRefusal : public Plugins, public ::testing::WithParamInterface<FsRefusalCase> {};

TEST_P(FsRefusal, AnswersBeforeAnyWork) {
  const Answer a = dispatch_only(GetParam().command, GetParam().args);
  EXPECT_EQ(a.error, GetParam().error);
  EXPECT_TRUE(platform_.tasks.workers.empty());
  EXPECT_TRUE(platform_.files.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FsRefusal,
    ::testing::Values(
        FsRefusalCase{"relative_path", "plugin:fs|read_file", {{"path", "a/b"}}, "path must be absolute: a/b"},
        FsRefusalCase{"empty_path", "plugin:fs|stat", {{"path", ""}}, "path must be absolute: "},
        FsRefusalCase{"missing_path", "plugin:fs|remove", json::object(),
                      "invalid args `path` for command `remove`: command remove missing required key path"},
        FsRefusalCase{"path_not_text", "plugin:fs|exists", {{"path", 3}},
                      "invalid args `path` for command `exists`: invalid type: integer `3`, expected a string"},
        FsRefusalCase{"missing_contents", "plugin:fs|write_text_file", {{"path", "/a"}},
                      "invalid args `contents` for command `write_text_file`: command write_text_file missing required key contents"},
        FsRefusalCase{"bad_bytes", "plugin:fs|write_file", {{"path", "/a"}, {"data", {300}}},
                      "invalid args `data` for command `write_file`: invalid value: integer `300`, expected u8"},
        FsRefusalCase{"recursive_not_boolean", "plugin:fs|mkdir", {{"path", "/a"}, {"recursive", "yes"}},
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

TEST(FsPlugin, RefusesPathsOutsideItsScope) {
  const auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:fs|read_file": [{"context": "local", "windows": ["main"]}]},
    "globalScopes": {"fs": {"allow": [{"path": "/home/u/**"}], "deny": [{"path": "/home/u/.ssh/**"}]}}})");
  ASSERT_TRUE(set.ok());
  test::FakePlatform platform;
  platform.files.files["/home/u/a"] = "a";
  CommandRouter router(set.value());
  router.add_plugin("fs", std::make_unique<FsPlugin>(set.value(), platform.files, platform.tasks));
  for (const char* path : {"/etc/passwd", "/home/u/.ssh/id_rsa", "/home/u/../../etc/passwd"}) {
    Answer a;
    router.dispatch(local_call("plugin:fs|read_file", {{"path", path}}), capture(a));
    EXPECT_EQ(a.error, "forbidden path: " + std::string(path));
  }
  EXPECT_TRUE(platform.files.calls.empty());
  Answer a;
  router.dispatch(local_call("plugin:fs|read_file", {{"path", "/home/u/a"}}), capture(a));
  platform.tasks.run_all();
  EXPECT_EQ(a.value, json({'a'}));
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
  platform.files.links["/home/u/docs/out"] = "/etc";
  platform.files.links["/home/u/docs/in"] = "/home/u/docs/sub";
  platform.files.files["/home/u/docs/a.txt"] = "a";
  CommandRouter router(set.value());
  router.add_plugin("fs", std::make_unique<FsPlugin>(set.value(), platform.files, platform.tasks));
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
    EXPECT_EQ(run(command, path).error, "forbidden path: " + path) << command << " " << path;
  }
  EXPECT_TRUE(platform.files.calls.empty());

  EXPECT_EQ(run("read_file", "/home/u/docs/./in/../a.txt").value, json({'a'}));
  EXPECT_EQ(run("remove", "/home/u/docs/out").value, json(nullptr));  // the link itself lies in the scope
  EXPECT_EQ(platform.files.calls, (std::vector<std::string>{"read_file /home/u/docs/a.txt", "remove /home/u/docs/out"}));
}

// --- opener -----------------------------------------------------------------------------------

TEST_F(Plugins, OpenerOpensTheFourSchemesAndFiles) {
  for (const char* url : {"https://example.com/", "http://example.com/", "mailto:a@b.c", "tel:10086"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).value, json(nullptr)) << url;
  }
  EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", "/tmp/vyt-preview/a.docx"}}).value, json(nullptr));
  EXPECT_EQ(platform_.opener.opened,
            (std::vector<std::string>{"url https://example.com/", "url http://example.com/", "url mailto:a@b.c",
                                      "url tel:10086", "path /tmp/vyt-preview/a.docx"}));
}

TEST_F(Plugins, OpenerRefusesOtherSchemes) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vytapp://app/index.html"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).error, "Not allowed to open url " + std::string(url));
  }
  EXPECT_TRUE(platform_.opener.opened.empty());
}

struct UrlRefusalCase {
  const char* name;
  std::string url;
  friend void PrintTo(const UrlRefusalCase& c, std::ostream* os) { *os << c.name; }
};

class OpenerUrlRefusal : public Plugins, public ::testing::WithParamInterface<UrlRefusalCase> {};

TEST_P(OpenerUrlRefusal, NeverReachesTheSystemOpener) {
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
  for (const char* url : {"mailto:a@b.c?subject=%E9%99%84%E4%BB%B6&body=attach%20nothing",
                          "mailto:a@b.c?subject=attachment", "mailto:attach@b.c", "https://example.com/a%20b?attach=1"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_url", {{"url", url}}).value, json(nullptr)) << url;
  }
  EXPECT_EQ(platform_.opener.opened.size(), 4u);
}

TEST_F(Plugins, OpenerOpensTheResolvedPathAndRefusesControlCharacters) {
  platform_.files.links["/tmp/vyt-preview/current"] = "/tmp/vyt-preview/2024/a.docx";
  EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", "/tmp/vyt-preview/./current"}}).value, json(nullptr));
  EXPECT_EQ(platform_.opener.opened, std::vector<std::string>{"path /tmp/vyt-preview/2024/a.docx"});
  for (const std::string& path : std::vector<std::string>{"/tmp/a\nb.docx", "/tmp/a.docx" + std::string(1, '\0') + ".sh",
                                                         "/tmp/\x1b]0;x\x07.docx"}) {
    EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", path}}).error, "Not allowed to open path " + path);
  }
  EXPECT_EQ(platform_.opener.opened.size(), 1u);
}

TEST(OpenerPlugin, APathLeavingTheScopeThroughALinkIsNotOpened) {
  const auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:opener|open_path": [{"context": "local", "windows": ["main"], "scope": 1}]},
    "scopes": {"1": {"allow": [{"path": "/tmp/vyt-preview/**"}]}}})");
  ASSERT_TRUE(set.ok());
  test::FakePlatform platform;
  platform.files.links["/tmp/vyt-preview/evil"] = "/usr/bin";
  CommandRouter router(set.value());
  router.add_plugin("opener", std::make_unique<OpenerPlugin>(set.value(), platform.opener, platform.files));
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
    EXPECT_EQ(dispatch("plugin:opener|open_path", {{"path", path}}).error, "path must be absolute: " + std::string(path));
  }
  EXPECT_TRUE(platform_.opener.opened.empty());
}

// --- dialog -----------------------------------------------------------------------------------

TEST_F(Plugins, AlertAnswersAtOnceWithoutWaitingForTheBox) {
  const Answer a = dispatch_only("plugin:dialog|message", {{"message", "已保存"}});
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

TEST_P(ExecArgument, IsQuotedThenEscapedAsAString) { EXPECT_EQ(exec_argument(GetParam().path), GetParam().written); }

INSTANTIATE_TEST_SUITE_P(
    Paths, ExecArgument,
    ::testing::Values(ExecCase{"/opt/vyt/vyt-assistant", R"("/opt/vyt/vyt-assistant")"},
                      ExecCase{"/home/u/My Apps/vyt", R"("/home/u/My Apps/vyt")"},
                      ExecCase{"/a\"b", R"("/a\\"b")"}, ExecCase{"/a`b", R"("/a\\`b")"},
                      ExecCase{"/a$HOME", R"("/a\\$HOME")"},
                      ExecCase{"/a\\b", R"("/a\\\\b")"}, ExecCase{"/100%/x", R"("/100%%/x")"},
                      ExecCase{"/岚序/vyt", R"("/岚序/vyt")"}, ExecCase{"/a\nb", R"("/a\nb")"}));

TEST(AutostartEntry, StartsTheExecutableWithTheAutostartArgument) {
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
  EXPECT_EQ(platform_.files.files.at(entry), autostart_entry(test::shipped_context().config, "/home/u/My Apps/vyt-assistant"));
  EXPECT_NE(platform_.files.calls[1].find("mkdir /home/u/.config/autostart recursive"), std::string::npos);
  EXPECT_EQ(dispatch("plugin:autostart|disable").value, json(nullptr));
  EXPECT_EQ(dispatch("plugin:autostart|is_enabled").value, false);
  EXPECT_EQ(platform_.files.files.count(entry), 0u);
  EXPECT_EQ(dispatch("plugin:autostart|disable").value, json(nullptr));  // already off
}

}  // namespace
}  // namespace vyt
