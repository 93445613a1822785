/*
 * Checks which calls from a page are let through, which paths and addresses they may then touch,
 * and the glob matching behind those rules. A set is loaded from JSON, decide() turns a call into
 * a route with the entries that matched, and those entries go back into path_in_scope or
 * url_in_scope for the final answer. Folder variables have to be bound before a pattern that names
 * one admits anything. The shipped set is parsed once and shared read-only, while small inline
 * sets cover rules it does not exercise. The glob matcher is also compared with a slow recursive
 * reading of the same rules.
 */
#include "bridge/permissions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>

#include "bridge/glob.h"
#include "assets/embedded_data.h"

namespace vyt {
namespace {

// Handed out as const because tests share it: one that binds folders must work on its own copy, or
// its folders would show up in the others. Bad embedded data throws with the loader's message.
const PermissionSet& shipped() {
  static const PermissionSet set = [] {
    auto loaded = PermissionSet::from_json(embedded_config().permissions);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(loaded).value();
  }();
  return set;
}

// The defaults describe the ordinary caller, the main window showing the application's own origin,
// so a test spells out just what departs from that.
Invocation call(std::string command, bool own_origin = true, std::string window = "main") {
  return Invocation{std::move(command), nlohmann::json::object(), own_origin, std::move(window)};
}

// The granted commands by registered name, with the scope id each carries (0: none).
struct Group {
  const char* name;
  // Names are separated by blanks. Where a list runs over several literals, each but the last must
  // end in a blank, or the two names at the seam merge into one.
  const char* commands;
  std::uint64_t scope;
};

// A plugin takes one row per scope id, which is why "fs" appears five times. A change to the
// shipped grants has to be repeated here.
const Group kGranted[] = {
    {"app", "bundle_type identifier name register_listener remove_listener supports_multiple_windows version shell_version", 0},
    {"autostart", "disable enable is_enabled", 0},
    {"dialog", "confirm message open save", 0},
    {"event", "emit emit_to listen unlisten", 0},
    {"fs", "exists read_dir read_file read_text_file read_text_file_lines read_text_file_lines_next stat", 6},
    {"fs", "close open write write_file", 1},
    {"fs", "write_text_file", 2},
    {"fs", "mkdir", 3},
    {"fs", "remove", 4},
    {"image", "from_bytes from_path new rgba size", 0},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at set_accelerator "
     "set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp set_checked "
     "set_enabled set_icon set_text text",
     0},
    {"opener", "open_url reveal_item_in_dir", 0},
    {"opener", "open_path", 5},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory", 0},
    {"resources", "close", 0},
    {"share", "can_share share", 0},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     0},
    {"updater", "check download download_and_install install", 0},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size", 0},
    {"window",
     "activity_name available_monitors close current_monitor cursor_position get_all_windows hide inner_position "
     "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
     "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible minimize "
     "monitor_from_point outer_position outer_size primary_monitor scale_factor scene_identifier set_focus show "
     "start_dragging theme title",
     0},
};

// Rebuilds both sides as maps from command key to scope id and compares them whole, so a missing
// grant, a surplus grant and a changed scope each fail.
TEST(PermissionSet, GrantsExactlyTheTableOfTheMainWindow) {
  std::map<std::string, std::uint64_t> expected;
  for (const Group& g : kGranted) {
    std::istringstream words(g.commands);
    // The row {"fs", "mkdir", 3} becomes the key "plugin:fs|mkdir" with the value 3.
    for (std::string c; words >> c;) expected["plugin:" + std::string(g.name) + "|" + c] = g.scope;
  }
  std::map<std::string, std::uint64_t> actual;
  for (const auto& [key, entries] : shipped().allowed()) {
    // Ends the test before entries[0] is read from an empty list, and also rules out a second
    // entry that the checks below would overlook.
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(entries[0].webviews.empty()) << key;
    // A grant without a scope is recorded as 0, the table's mark for none.
    actual[key] = entries[0].scope_id.value_or(0);
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 128u);
}

// The three outcomes a call can have; Own stands for a command without the "plugin:" prefix that
// is let through.
enum class Expect { Own, Plugin, Refused };

struct DecisionCase {
  const char* command;
  bool own_origin;
  const char* window;
  Expect expect;
  friend void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.command << (c.own_origin ? " own" : " other") << " " << c.window;
  }
};

class Decide : public ::testing::TestWithParam<DecisionCase> {};

// A refusal must quote the command exactly as it was sent, even when its form is wrong, as in
// "plugin:fs".
TEST_P(Decide, RoutesOrRefusesWithTheKeyAsSent) {
  const DecisionCase& c = GetParam();
  const Decision d = shipped().decide(call(c.command, c.own_origin, c.window));
  switch (c.expect) {
    case Expect::Own:
      EXPECT_EQ(d.route, Decision::Route::OwnCommand);
      // The shipped set lets own commands through without a table entry, so there is nothing to
      // hand on to a scope check.
      EXPECT_TRUE(d.matched.empty());
      break;
    case Expect::Plugin:
      EXPECT_EQ(d.route, Decision::Route::Plugin);
      // The matched entry is what the later scope checks read, so a plugin route without one would
      // lose its command scope.
      ASSERT_EQ(d.matched.size(), 1u);
      break;
    case Expect::Refused:
      EXPECT_EQ(d.route, Decision::Route::Refused);
      // This text reaches the page as the rejection, and page_key_test.cpp expects the same
      // wording.
      EXPECT_EQ(d.refusal, "Command " + std::string(c.command) + " not allowed by ACL");
      break;
  }
}

// Names are compared exactly, so "plugin:FS|stat" and the window "Main" are refused. Own commands
// depend on the origin but not on the window: read_auth_file passes from "settings" and fails from
// another origin. "no_such_command" passes too, because this decision is about permission and not
// about whether a handler exists.
INSTANTIATE_TEST_SUITE_P(
    Calls, Decide,
    ::testing::Values(
        DecisionCase{"plugin:fs|read_text_file", true, "main", Expect::Plugin},
        DecisionCase{"plugin:fs|stat", true, "main", Expect::Plugin},
        DecisionCase{"plugin:fs|write_file", true, "main", Expect::Plugin},
        DecisionCase{"plugin:resources|close", true, "main", Expect::Plugin},
        DecisionCase{"plugin:fs|rename", true, "main", Expect::Refused},
        DecisionCase{"plugin:fs|copy_file", true, "main", Expect::Refused},
        DecisionCase{"plugin:fs|size", true, "main", Expect::Refused},
        DecisionCase{"plugin:share|share", true, "main", Expect::Plugin},
        DecisionCase{"plugin:share|can_share", true, "main", Expect::Plugin},
        DecisionCase{"plugin:share|cleanup", true, "main", Expect::Refused},
        DecisionCase{"plugin:autostart|enable", true, "main", Expect::Plugin},
        DecisionCase{"plugin:dialog|confirm", true, "main", Expect::Plugin},
        DecisionCase{"plugin:opener|open_url", true, "main", Expect::Plugin},
        DecisionCase{"plugin:window|set_focus", true, "main", Expect::Plugin},
        DecisionCase{"plugin:window|set_title", true, "main", Expect::Refused},
        DecisionCase{"plugin:webview|create_webview", true, "main", Expect::Refused},
        DecisionCase{"plugin:fs", true, "main", Expect::Refused},
        DecisionCase{"plugin:FS|stat", true, "main", Expect::Refused},
        DecisionCase{"plugin:fs|read_text_file", true, "settings", Expect::Refused},
        DecisionCase{"plugin:fs|read_text_file", true, "Main", Expect::Refused},
        DecisionCase{"plugin:fs|read_text_file", true, "", Expect::Refused},
        DecisionCase{"plugin:fs|read_text_file", false, "main", Expect::Refused},
        DecisionCase{"plugin:dialog|message", false, "main", Expect::Refused},
        DecisionCase{"read_auth_file", false, "main", Expect::Refused},
        DecisionCase{"set_new_chat_enabled", false, "main", Expect::Refused},
        DecisionCase{"check_for_update", true, "main", Expect::Own},
        DecisionCase{"read_clipboard_files", true, "main", Expect::Own},
        DecisionCase{"read_auth_file", true, "settings", Expect::Own},
        DecisionCase{"no_such_command", true, "main", Expect::Own}));

TEST(PermissionSet, ShippedReadScopesAdmitEveryPath) {
  const Decision d = shipped().decide(call("plugin:fs|read_file"));
  for (const char* path : {"/", "/home/u/.ssh/id_ed25519", "/tmp/vyt-share/a b.pdf", "/media/usb/x"}) {
    EXPECT_TRUE(shipped().path_in_scope("fs", d.matched, path)) << path;
  }
  // Unlike open_url below, open_path carries a command scope of its own, number 5 in the table
  // above.
  const Decision open_path = shipped().decide(call("plugin:opener|open_path"));
  EXPECT_TRUE(shipped().path_in_scope("opener", open_path.matched, "/tmp/vyt-preview/x.docx"));
  // open_url carries no command scope, and the opener's global scope holds addresses only.
  const Decision open_url = shipped().decide(call("plugin:opener|open_url"));
  // Having no path pattern means refusal, not freedom from limits.
  EXPECT_FALSE(shipped().path_in_scope("opener", open_url.matched, "/tmp/x"));
}

// The write commands reach the application's, the temporary and the user's folders, whatever the
// machine calls them; reads reach everything.
struct WriteScopeCase {
  const char* command;
  const char* path;
  bool admitted;
  friend void PrintTo(const WriteScopeCase& c, std::ostream* os) { *os << c.command << " " << c.path; }
};

class ShippedWriteScopes : public ::testing::TestWithParam<WriteScopeCase> {};

TEST_P(ShippedWriteScopes, ReachTheBoundFoldersOnly) {
  // Binding changes the set, so this works on a copy and leaves the shared one unbound.
  PermissionSet set = shipped();
  // A variable that is not bound is no error; patterns that name it simply admit nothing, which
  // the two cases under Videos show.
  set.bind_variables({{"APPDATA", "/home/u/.local/share/cn.zentravo.assistant"},
                      {"TEMP", "/tmp/vyt-1000"},
                      {"DOWNLOAD", "/home/u/下载"},
                      {"DESKTOP", "/home/u/Desktop"},
                      {"DOCUMENT", "/home/u/Documents"},
                      {"PICTURE", "/home/u/Pictures"}});  // no Videos folder on this machine
  const Decision d = set.decide(call(std::string("plugin:fs|") + GetParam().command));
  // Makes sure the command itself is granted; otherwise the cases that expect false could pass
  // without the scope being consulted.
  ASSERT_EQ(d.route, Decision::Route::Plugin);
  EXPECT_EQ(set.path_in_scope("fs", d.matched, GetParam().path), GetParam().admitted);
}

// Folders end at a slash, not at a common prefix: "/tmp/vyt-10000/a" begins with the text of the
// bound "/tmp/vyt-1000" but lies outside it. Scopes also differ on the folder itself: mkdir may
// name the download folder, while open and remove reach only what lies below a bound folder. Reads
// are not tied to the bindings.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShippedWriteScopes,
    ::testing::Values(
        WriteScopeCase{"write_text_file", "/home/u/.local/share/cn.zentravo.assistant/auth.json", true},
        WriteScopeCase{"write_text_file", "/home/u/.bashrc", false},
        WriteScopeCase{"open", "/home/u/.config/autostart/x.desktop", false},
        WriteScopeCase{"open", "/home/u/下载/报告.pdf", true},
        WriteScopeCase{"open", "/home/u/下载", false},
        WriteScopeCase{"open", "/home/u/下载/../.bashrc", false},
        WriteScopeCase{"write_file", "/home/u/下载2/a", false},
        WriteScopeCase{"write_file", "/home/u/Videos/a.mp4", false},
        WriteScopeCase{"write_file", "/home/u/Pictures/a/b/c.png", true},
        WriteScopeCase{"write", "/home/u/Desktop/a", true},
        WriteScopeCase{"close", "/home/u/Desktop/a", true},
        WriteScopeCase{"write_text_file", "/tmp/vyt-1000/vyt-share/a.pdf", true},
        WriteScopeCase{"write_text_file", "/tmp/vyt-10000/a", false},
        WriteScopeCase{"write_text_file", "/tmp/a", false},
        WriteScopeCase{"mkdir", "/home/u/下载", true},
        WriteScopeCase{"mkdir", "/home/u/.local/share/cn.zentravo.assistant", true},
        WriteScopeCase{"mkdir", "/home/u/.local/share", false},
        WriteScopeCase{"mkdir", "/tmp/vyt-1000/vyt-preview", true},
        WriteScopeCase{"mkdir", "/home/u/Videos", false},
        WriteScopeCase{"remove", "/home/u/Documents", false},
        WriteScopeCase{"remove", "/home/u/Documents/old.docx", true},
        WriteScopeCase{"remove", "/home/u", false},
        WriteScopeCase{"read_file", "/etc/passwd", true},
        WriteScopeCase{"stat", "/home/u/.ssh/id_ed25519", true}),
    [](const auto& info) {
      // The index keeps names apart when a command occurs several times. The path cannot be used,
      // since test names may hold only letters, digits and underscores.
      std::string name = std::string(info.param.command) + "_" + std::to_string(info.index);
      return name;
    });

TEST(PermissionSet, AFolderIsMatchedAsTextNotAsAPattern) {
  auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:fs|write_file": [{"context": "local", "windows": ["main"], "scope": 1}]},
    "scopes": {"1": {"allow": [{"path": "$DOWNLOAD/**"}, {"path": "$DESKTOP"}]}}})");
  ASSERT_TRUE(set.ok()) << set.error();
  // Taken before the folders are bound and used again afterwards, so a decision must not freeze
  // the state of the scopes it refers to.
  const Decision d = set.value().decide(call("plugin:fs|write_file"));
  EXPECT_FALSE(set.value().path_in_scope("fs", d.matched, "/home/u/d*/a")) << "nothing is admitted before binding";
  // Both values are legal folder names that would be wildcards if pasted into a pattern. Read as
  // patterns, "/home/u/d*" would admit "/home/u/dx/a" and "/home/u/?" would admit "/home/u/x"; the
  // checks below want only the literal folders.
  set.value().bind_variables({{"DOWNLOAD", "/home/u/d*"}, {"DESKTOP", "/home/u/?"}});
  EXPECT_TRUE(set.value().path_in_scope("fs", d.matched, "/home/u/d*/a"));
  EXPECT_FALSE(set.value().path_in_scope("fs", d.matched, "/home/u/dx/a"));
  EXPECT_TRUE(set.value().path_in_scope("fs", d.matched, "/home/u/?"));
  EXPECT_FALSE(set.value().path_in_scope("fs", d.matched, "/home/u/x"));
}

// Refused values are dropped quietly: binding reports nothing, and the patterns that name the
// variable go on admitting nothing.
TEST(PermissionSet, AFolderThatIsNotAResolvedPathOrIsTheRootBindsNothing) {
  auto set = PermissionSet::from_json(R"({
    "allowed": {"plugin:fs|write_file": [{"context": "local", "windows": ["main"], "scope": 1}]},
    "scopes": {"1": {"allow": [{"path": "$DOWNLOAD/**"}, {"path": "$DESKTOP/**"}, {"path": "$VIDEO/**"},
                               {"path": "$PICTURE/**"}]}}})");
  ASSERT_TRUE(set.ok()) << set.error();
  // Each value breaks the rule in its own way: the root, a relative path, a ".." part and an empty
  // text. Pasted in, the root or the empty text would stretch its pattern to the whole file
  // system, and "/etc/passwd" would pass.
  set.value().bind_variables({{"DOWNLOAD", "/"}, {"DESKTOP", "home/u"}, {"VIDEO", "/home/u/../etc"}, {"PICTURE", ""}});
  const Decision d = set.value().decide(call("plugin:fs|write_file"));
  for (const char* path : {"/etc/passwd", "/home/u/a", "/etc/a", "/a"}) {
    EXPECT_FALSE(set.value().path_in_scope("fs", d.matched, path)) << path;
  }
}

// The scope is decided on resolved paths only: a text with "." or ".." parts cannot be judged
// without the file system (a link before ".." changes where it leads), so even "**" refuses it.
TEST(PermissionSet, JudgesOnlyResolvedPaths) {
  // This command's shipped scope admits any resolved path, so a refusal below can only come from
  // the form of the path.
  const Decision d = shipped().decide(call("plugin:fs|read_file"));
  // Held as std::string because one path contains a zero byte, at which a C string would end.
  // Besides dot parts, the list covers doubled and trailing slashes, relative and empty paths, and
  // control characters.
  for (const std::string& path : std::vector<std::string>{"/a/../../etc", "/home/u/link/..", "/a/./b", "/a/.", "//a", "/a//b", "/a/", "a/b", "",
                                 "/a\nb", "/a" + std::string(1, '\0') + "b", std::string("/a\x7f")}) {
    EXPECT_FALSE(shipped().path_in_scope("fs", d.matched, path)) << path;
  }
  // Dots matter only when they make up a whole part; "..b" and "c." are ordinary names.
  EXPECT_TRUE(shipped().path_in_scope("fs", d.matched, "/a/..b/c."));
}

struct UrlCase {
  const char* url;
  bool admitted;
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }
};

class OpenerUrlScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenerUrlScope, AdmitsTheFourSchemes) {
  const Decision d = shipped().decide(call("plugin:opener|open_url"));
  EXPECT_EQ(shipped().url_in_scope("opener", d.matched, GetParam().url), GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(Urls, OpenerUrlScope,
                         ::testing::Values(UrlCase{"https://example.com/a?b#c", true}, UrlCase{"http://127.0.0.1:1/", true},
                                           UrlCase{"mailto:someone@example.com", true}, UrlCase{"tel:+8610", true},
                                           UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"data:text/html,x", false}, UrlCase{"vytapp://app/", false},
                                           UrlCase{"", false}, UrlCase{" https://x", false}));

// A narrower set than the shipped one, to see allow, deny and command scopes work together.
const char* kNarrowSet = R"({
  "allowed": {
    "plugin:fs|read_file": [{"context": "local", "windows": ["main"], "webviews": []}],
    "plugin:fs|write_file": [{"context": "local", "windows": ["main", "editor-*"], "webviews": [], "scope": 7}],
    "plugin:fs|stat": [{"context": "local", "windows": [], "webviews": ["preview"]}]
  },
  "denied": {"plugin:fs|read_file": []},
  "scopes": {"7": {"allow": [{"path": "/tmp/*"}], "deny": [{"path": "/tmp/secret"}]}},
  "globalScopes": {"fs": {"allow": [{"path": "/home/u/**"}], "deny": [{"path": "/home/u/.ssh/**"}]}},
  "appCommandsDeclared": false
})";

TEST(PermissionSet, DeniedTableAndLabelPatterns) {
  const auto set = PermissionSet::from_json(kNarrowSet);
  ASSERT_TRUE(set.ok()) << set.error();
  // The command stands in both tables and its denied list is empty; the mere presence of the key
  // is enough to refuse it.
  EXPECT_EQ(set.value().decide(call("plugin:fs|read_file")).route, Decision::Route::Refused);
  EXPECT_EQ(set.value().decide(call("plugin:fs|write_file", true, "editor-2")).route, Decision::Route::Plugin);
  // The pattern "editor-*" wants the hyphen, so "editor-2" above matches and "editors" does not.
  EXPECT_EQ(set.value().decide(call("plugin:fs|write_file", true, "editors")).route, Decision::Route::Refused);
  // The entry names no window, only the webview "preview". The label of the call is tried against
  // both lists, and a match in either grants it.
  EXPECT_EQ(set.value().decide(call("plugin:fs|stat", true, "preview")).route, Decision::Route::Plugin);
  EXPECT_EQ(set.value().decide(call("plugin:fs|stat", true, "main")).route, Decision::Route::Refused);
}

struct ScopeCase {
  const char* path;
  // Whether the entry that carries scope 7 is passed on, or the plugin's global scope decides
  // alone.
  bool with_scope_7;
  bool admitted;
  friend void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.path << (c.with_scope_7 ? " +7" : ""); }
};

class NarrowPathScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(NarrowPathScope, AllowUnlessDenied) {
  const auto set = PermissionSet::from_json(kNarrowSet);
  ASSERT_TRUE(set.ok());
  const Decision d = set.value().decide(call("plugin:fs|write_file"));
  ASSERT_EQ(d.route, Decision::Route::Plugin);
  // An empty list stands for a command without a scope of its own.
  const std::vector<const PermissionEntry*> none;
  const auto& matched = GetParam().with_scope_7 ? d.matched : none;
  EXPECT_EQ(set.value().path_in_scope("fs", matched, GetParam().path), GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NarrowPathScope,
    ::testing::Values(ScopeCase{"/home/u/Documents/a.txt", false, true}, ScopeCase{"/home/u", false, false},
                      ScopeCase{"/home/u/.ssh/id_rsa", false, false}, ScopeCase{"/home/u/.ssh/id_rsa", true, false},
                      ScopeCase{"/home/u/x/../.ssh/id_rsa", false, false},
                      ScopeCase{"/home/u/../../etc/passwd", false, false}, ScopeCase{"/home/u/a", false, true},
                      ScopeCase{"/tmp/a", false, false}, ScopeCase{"/tmp/a", true, true},
                      ScopeCase{"/tmp/a/b", true, false}, ScopeCase{"/tmp/secret", true, false},
                      ScopeCase{"/tmp/./secret", true, false}));

struct LoadCase {
  const char* name;
  const char* text;
  // A fragment that must occur in the message, so the rest of the wording is free to change.
  const char* error_part;
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class PermissionSetLoad : public ::testing::TestWithParam<LoadCase> {};

// One bad part fails the whole load; the set is not accepted with that part left out.
TEST_P(PermissionSetLoad, RejectsWhatItCannotHonour) {
  const auto set = PermissionSet::from_json(GetParam().text);
  ASSERT_FALSE(set.ok());
  EXPECT_NE(set.error().find(GetParam().error_part), std::string::npos) << set.error();
}

// A misspelt or unknown variable is caught at load time, whereas a known one that never gets a
// folder loads and admits nothing. Variable names are case sensitive, so "$download" counts as
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Broken, PermissionSetLoad,
    ::testing::Values(
        LoadCase{"not_json", "{", "not a JSON object"},
        LoadCase{"remote_entry", R"({"allowed": {"plugin:fs|stat": [{"context": "remote", "windows": ["main"]}]}})",
                 "not local"},
        LoadCase{"unknown_scope", R"({"allowed": {"plugin:fs|stat": [{"context": "local", "scope": 3}]}})",
                 "unknown scope 3"},
        LoadCase{"scope_value_with_two_keys",
                 R"({"allowed": {}, "globalScopes": {"fs": {"allow": [{"path": "**", "url": "*"}]}}})", "exactly one key"},
        LoadCase{"scope_value_of_other_kind", R"({"allowed": {}, "scopes": {"1": {"allow": [{"file": "**"}]}}})",
                 "a path or a url"},
        LoadCase{"no_allowed_table", R"({"denied": {}})", "invalid permission set"},
        LoadCase{"unknown_folder_variable", R"({"allowed": {}, "scopes": {"1": {"allow": [{"path": "$HOME/**"}]}}})",
                 "unknown scope variable $HOME"},
        LoadCase{"lower_case_folder_variable",
                 R"({"allowed": {}, "globalScopes": {"fs": {"deny": [{"path": "$download"}]}}})",
                 "unknown scope variable $download"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the flag set, own commands need an entry in the table like plugin commands do.
// read_clipboard_files has none here and is refused, although the shipped set lets it through.
TEST(PermissionSet, DeclaredAppCommandsNeedAGrantToo) {
  const auto set = PermissionSet::from_json(
      R"({"allowed": {"read_auth_file": [{"context": "local", "windows": ["main"]}]}, "appCommandsDeclared": true})");
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set.value().decide(call("read_auth_file")).route, Decision::Route::OwnCommand);
  EXPECT_EQ(set.value().decide(call("read_clipboard_files")).route, Decision::Route::Refused);
}

// A key without the prefix has an empty plugin name and is itself the command; a prefixed key
// without "|" has an empty command name.
TEST(CommandKey, SplitsIntoPluginAndCommand) {
  EXPECT_EQ(plugin_name("plugin:fs|read_file"), "fs");
  EXPECT_EQ(command_name("plugin:fs|read_file"), "read_file");
  EXPECT_EQ(plugin_name("read_auth_file"), "");
  EXPECT_EQ(command_name("read_auth_file"), "read_auth_file");
  EXPECT_EQ(plugin_name("plugin:fs"), "fs");
  EXPECT_EQ(command_name("plugin:fs"), "");
}

// Carries one expectation for each matcher, since the same pattern and text can give different
// answers as a path and as plain text.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool path_match;
  bool text_match;
  friend void PrintTo(const GlobCase& c, std::ostream* os) { *os << c.pattern << " ~ " << c.text; }
};

class Glob : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Glob, PathAndTextRulesDifferOnlyAtSlashes) {
  EXPECT_EQ(path_glob_match(GetParam().pattern, GetParam().text), GetParam().path_match);
  EXPECT_EQ(text_glob_match(GetParam().pattern, GetParam().text), GetParam().text_match);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Glob,
    ::testing::Values(GlobCase{"**", "/any/depth/file", true, true}, GlobCase{"**", "", true, true},
                      GlobCase{"/a/*", "/a/b", true, true}, GlobCase{"/a/*", "/a/b/c", false, true},
                      GlobCase{"/a/**/z", "/a/z", true, false}, GlobCase{"/a/**/z", "/a/b/c/z", true, true},
                      GlobCase{"/a/?", "/a/b", true, true}, GlobCase{"/a?b", "/a/b", false, true},
                      GlobCase{"http://*", "http://x/y", false, true}, GlobCase{"main", "main", true, true},
                      GlobCase{"main", "main2", false, false}, GlobCase{"*.txt", "a.txt", true, true},
                      GlobCase{"a*b*c", "aXXbYYc", true, true}, GlobCase{"a*b*c", "aXXbYY", false, false},
                      // A star in the text is matched by the pattern's star like any letter.
                      GlobCase{"https://*", "https://*x", true, true}, GlobCase{"a*", "a*b", true, true},
                      GlobCase{"*b", "*ab", true, true}, GlobCase{"a*", "b*", false, false}));

// The plain recursive reading of the path rules, slow on many stars but plainly right: the
// one-pass match must agree with it on every short pattern and path.
bool path_match_by_definition(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  // Has to be tested before the single star, which would otherwise take the first half of "**" and
  // stop at a slash.
  if (p.substr(0, 2) == "**") {
    const std::string_view rest = p.substr(2);
    if (rest.substr(0, 1) == "/" && path_match_by_definition(rest.substr(1), s)) return true;
    // Tries each possible length for the stars, including none and the whole remainder, hence the
    // <= in the bound.
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (path_match_by_definition(rest, s.substr(i))) return true;
    }
    return false;
  }
  if (p.front() == '*') {
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (path_match_by_definition(p.substr(1), s.substr(i))) return true;
      if (i < s.size() && s[i] == '/') return false;
    }
    return false;
  }
  // "?" takes one character other than a slash; any other pattern character must be equal to the
  // one in the path.
  if (s.empty() || (p.front() == '?' ? s.front() == '/' : p.front() != s.front())) return false;
  return path_match_by_definition(p.substr(1), s.substr(1));
}

// Every string of up to `max` pieces from `alphabet`.
std::vector<std::string> all_strings(const std::vector<std::string>& alphabet, std::size_t max) {
  std::vector<std::string> out{""};
  std::vector<std::string> last{""};
  for (std::size_t n = 1; n <= max; ++n) {
    std::vector<std::string> next;
    // Extends only the strings of the previous round. Starting from everything collected so far
    // would produce the shorter ones again.
    for (const std::string& head : last) {
      for (const std::string& piece : alphabet) next.push_back(head + piece);
    }
    out.insert(out.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return out;
}

// Each distinct pattern once: "**" is also two "*" pieces, and a third of the piece sequences
// spelled a pattern already checked (minutes of the sanitized run). The patterns are split by their
// first character so that the four parts can run side by side.
class PathGlobAgreement : public ::testing::TestWithParam<char> {};

TEST_P(PathGlobAgreement, AgreesWithTheRecursiveRulesOnEveryShortPatternAndPath) {
  std::set<std::string> patterns;
  for (std::string& pattern : all_strings({"a", "/", "*", "?", "**"}, 6)) {
    // The empty pattern has no first character, so it is assigned to the 'a' part and checked
    // there once. The set drops spellings that coincide, such as "**" and two single stars.
    if (pattern.empty() ? GetParam() == 'a' : pattern.front() == GetParam()) patterns.insert(std::move(pattern));
  }
  // That is 1 + 3 + 9 + 27 + 81 + 243 = 364 paths. The letter "b" occurs in no pattern, so only a
  // wildcard can match it.
  const auto paths = all_strings({"a", "b", "/"}, 5);
  int disagreements = 0;
  for (const std::string& pattern : patterns) {
    for (const std::string& path : paths) {
      const bool expected = path_match_by_definition(pattern, path);
      // Each disagreement is counted, but only the first ten are printed, so a broken matcher does
      // not flood the log.
      if (path_glob_match(pattern, path) != expected && ++disagreements <= 10) {
        ADD_FAILURE() << "\"" << pattern << "\" ~ \"" << path << "\": expected " << expected;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// These are the first characters of the pattern pieces above; a new piece that begins differently
// needs its character here, or its patterns are not run.
INSTANTIATE_TEST_SUITE_P(ByFirstCharacter, PathGlobAgreement, ::testing::Values('a', '/', '*', '?'));

// Stars and single characters in a row once took seconds against a long path (every way of
// splitting it was tried); the answers stay right and come at once.
TEST(PathGlob, ManyStarsAgainstALongPath) {
  const std::string long_name(99, 'a');
  // Grows to 49 folders named "a", 98 characters in all.
  std::string deep;
  while (deep.size() < 98) deep += "/a";
  struct Case {
    std::string pattern;
    std::string path;
    bool match;
  };
  const std::vector<Case> cases = {
      {"/*?*?*?*?*?*?b", "/" + long_name, false},
      {"/*?*?*?*?*?*?b", "/" + long_name.substr(1) + "b", true},
      {"/*?*?*?*?*?*?a", "/" + long_name, true},
      {"/*?*?*?*?*?*?", "/" + long_name.substr(0, 5), false},
      {"**?**?**?**?**?**?b", deep + "/a", false},
      {"**?**?**?**?**?**?b", deep + "b", true},
      {"**?**?**?**?**?**?b", deep + "/b", false},  // "?" takes no "/"
      {"**/*?*?*?*?*?*?/b", deep + "/a", false},
      {"**/*?*?*?*?*?*?/b", "/x" + long_name.substr(0, 90) + "/b", true},
  };
  for (const Case& c : cases) {
    // The shortest path in the list, a slash and five letters, has exactly six characters.
    ASSERT_GE(c.path.size(), 6u);
    // The time is printed for the reader and not checked; the verdict rests on the answer alone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(path_glob_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%s against %zu characters: %lld us\n", c.pattern.c_str(), c.path.size(), static_cast<long long>(us.count()));
  }
}

}  // namespace
}  // namespace vyt
