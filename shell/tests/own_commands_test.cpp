/*
 * Checks the program's own commands against fake windows, clipboard, files, paths and tasks. The
 * OwnCommands fixture registers them on a router with the shipped permissions; a test dispatches a
 * command, lets the queued tasks run and compares the captured answer, often along with the calls
 * the fakes recorded. reveal_main_window, mask_session_token and session_hand_in are called
 * directly, without the router. The auth file is read in two ways: read_auth_file answers a masked
 * and shortened preview, while session_hand_in gives the whole text with its token.
 */
#include "commands/own_commands.h"

#include <gtest/gtest.h>

#include "commands/auth_file.h"
#include "commands/main_window.h"
#include "fakes.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using nlohmann::json;
using test::Answer;
using test::capture;
using test::local_call;

class OwnCommands : public ::testing::Test {
 protected:
  OwnCommands() : router_(test::shipped_context().permissions) { register_own_commands(router_, platform_.services()); }

  Answer dispatch(const std::string& command, json args = json::object()) {
    // capture() fills this local object, so the answer has to arrive before the function returns.
    Answer a;
    router_.dispatch(local_call(command, std::move(args)), capture(a));
    // Work that a command put on the task pool runs here. Without this, read_auth_file would not
    // have answered yet.
    platform_.tasks.run_all();
    // Catches both a command that never answers and one that answers twice.
    EXPECT_EQ(a.calls, 1) << command;
    return a;
  }

  // Declared before router_, so it is built first and destroyed last: the commands registered on
  // the router work with these fakes.
  test::FakePlatform platform_;
  CommandRouter router_;
};

// failing names the window operations that are to fail. calls is the exact record expected, in
// order, and an operation that fails is still recorded in it.
struct WindowCase {
  const char* name;
  const char* command;
  bool window_exists;
  std::set<std::string> failing;
  std::vector<std::string> calls;
  const char* error;  // nullptr: resolves with null
  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the parameter through WithParamInterface because OwnCommands already derives from
// ::testing::Test. TestWithParam would bring in a second Test base and make its members ambiguous.
class WindowCommand : public OwnCommands, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowCommand, ActsOnTheMainWindowOnly) {
  const WindowCase& c = GetParam();
  // Another window stays open, so a command that fell back to whatever window there is would show
  // up in the calls.
  if (!c.window_exists) platform_.windows.windows = {"other"};
  platform_.windows.failing = c.failing;
  const Answer a = dispatch(c.command);
  EXPECT_EQ(platform_.windows.calls, c.calls);
  if (c.error) {
    EXPECT_EQ(a.error, c.error);
  } else {
    // JSON null is an answer in its own right, unlike an optional that was never filled.
    EXPECT_EQ(a.value, json(nullptr));
  }
}

// show_main_window stops at the first failure and answers with its text: when show fails, focus is
// not recorded. A missing window is no error, and both commands then resolve with null without
// touching anything. show_never_unminimizes makes unminimize fail, yet expects success, because
// that step is not part of the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommand,
    ::testing::Values(
        WindowCase{"show_shows_then_focuses", "show_main_window", true, {}, {"show main", "focus main"}, nullptr},
        WindowCase{"show_without_window", "show_main_window", false, {}, {}, nullptr},
        WindowCase{"show_failure_stops_before_focus", "show_main_window", true, {"show"}, {"show main"}, "show failed"},
        WindowCase{"focus_failure", "show_main_window", true, {"focus"}, {"show main", "focus main"}, "focus failed"},
        WindowCase{"show_never_unminimizes", "show_main_window", true, {"unminimize"}, {"show main", "focus main"}, nullptr},
        WindowCase{"hide", "hide_main_window", true, {}, {"hide main"}, nullptr},
        WindowCase{"hide_without_window", "hide_main_window", false, {}, {}, nullptr},
        WindowCase{"hide_failure", "hide_main_window", true, {"hide"}, {"hide main"}, "hide failed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RevealCase {
  const char* name;
  bool window_exists;
  std::set<std::string> failing;
  std::vector<std::string> calls;
  friend void PrintTo(const RevealCase& c, std::ostream* os) { *os << c.name; }
};

class RevealMainWindow : public ::testing::TestWithParam<RevealCase> {};

// Unlike show_main_window, this begins with unminimize, goes on after a failed step and reports
// nothing back. The same three calls are therefore expected whether no step fails or all of them
// do. Without a main window no step is tried.
TEST_P(RevealMainWindow, TriesEveryStepAndSwallowsFailures) {
  test::FakeWindowOps windows;
  if (!GetParam().window_exists) windows.windows.clear();
  windows.failing = GetParam().failing;
  reveal_main_window(windows);
  EXPECT_EQ(windows.calls, GetParam().calls);
}

const std::vector<std::string> kRevealSteps = {"unminimize main", "show main", "focus main"};

INSTANTIATE_TEST_SUITE_P(Cases, RevealMainWindow,
                         ::testing::Values(RevealCase{"all_succeed", true, {}, kRevealSteps},
                                           RevealCase{"unminimize_fails", true, {"unminimize"}, kRevealSteps},
                                           RevealCase{"show_fails", true, {"show"}, kRevealSteps},
                                           RevealCase{"all_fail", true, {"unminimize", "show", "focus"}, kRevealSteps},
                                           RevealCase{"no_window", false, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnCommands, ClipboardFilesAnswerWhatTheClipboardHoldsOnceItHasAnswered) {
  // The fake holds its reply back until answer() is called, which lets the test see that the
  // command waits for it.
  platform_.clipboard.answers_later = true;
  // Both lists are there even when empty. A name that was not UTF-8 goes to notUtf8, with U+FFFD
  // in place of what could not be read, and is kept out of paths.
  const std::pair<CopiedFiles, json> cases[] = {
      {{{"/home/u/报告 草稿.txt", "/tmp/a.md"}, {}}, {{"paths", {"/home/u/报告 草稿.txt", "/tmp/a.md"}}, {"notUtf8", json::array()}}},
      {{{"/tmp/a.md"}, {"caf\uFFFD.txt"}}, {{"paths", {"/tmp/a.md"}}, {"notUtf8", {"caf\uFFFD.txt"}}}},
      {{}, {{"paths", json::array()}, {"notUtf8", json::array()}}},
  };
  for (const auto& [copied, answered] : cases) {
    platform_.clipboard.copied = copied;
    Answer a;
    router_.dispatch(local_call("read_clipboard_files"), capture(a));
    EXPECT_FALSE(a.settled()) << "the clipboard answers later";
    platform_.clipboard.answer();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.value, answered);
  }
}

// --- read_auth_file ---------------------------------------------------------------------------

const std::string kDir = "/home/u/.local/share/cn.zentravo.assistant";
// The preview test compares the printed path with this one and leaves the fake's paths alone, so
// kDir has to equal the data folder that the fake platform reports by default.
const std::string kFile = kDir + "/auth.json";

// Adds whole units, so a character of several bytes is never split. With n at 0 the result is
// empty.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST_F(OwnCommands, ReadAuthFileAnswersFromTheTaskPool) {
  Answer a;
  router_.dispatch(local_call("read_auth_file"), capture(a));
  EXPECT_FALSE(a.settled());
  EXPECT_TRUE(platform_.files.calls.empty());  // nothing of the body ran on the calling thread
  // The whole body waits as one queued job, and the answer comes only when run_all() runs it.
  ASSERT_EQ(platform_.tasks.workers.size(), 1u);
  platform_.tasks.run_all();
  EXPECT_EQ(a.calls, 1);
}

struct AuthCase {
  const char* name;
  // Changes the fake file system before the command is dispatched; an empty one leaves it without
  // the file.
  std::function<void(test::FakeFileSystem&)> setup;
  // The word as the command prints it, hence text and not a bool.
  const char* exists;
  std::string content;
  friend void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }
};

class ReadAuthFile : public OwnCommands, public ::testing::WithParamInterface<AuthCase> {};

// A missing or unreadable file does not reject the command. It resolves, with a marker in place of
// the content, and the whole text is compared, so the labels and line feeds are fixed too.
TEST_P(ReadAuthFile, ReportsPathExistenceAndPreview) {
  GetParam().setup(platform_.files);
  const Answer a = dispatch("read_auth_file");
  // Stops here if the command rejected, and prints its error, because the next line dereferences
  // the value.
  ASSERT_TRUE(a.value.has_value()) << a.error.value_or("");
  EXPECT_EQ(a.value->get<std::string>(),
            "path: " + kFile + "\nexists: " + GetParam().exists + "\ncontent: " + GetParam().content);
}

const std::string kChinese = "岚序小助会话记录";  // 8 code points, 24 bytes

// The preview holds 200 code points, not bytes. kChinese repeated 125 times is 1000 code points in
// 3000 bytes, and 25 repeats, 200 code points in 600 bytes, are expected back; a cut at 200 bytes
// would end inside the 67th character. Masking comes before the cut: the token of 300 letters
// shrinks to three asterisks, so the field after it still fits. A directory at the path exists but
// cannot be read, which keeps it apart from a missing file.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadAuthFile,
    ::testing::Values(
        AuthCase{"no_file", [](auto&) {}, "false", "<file not found>"},
        AuthCase{"no_folder_either", [](auto& fs) { fs.dirs.clear(); }, "false", "<file not found>"},
        AuthCase{"thousand_characters", [](auto& fs) { fs.files[kFile] = repeat("0123456789", 100); }, "true",
                 repeat("0123456789", 20)},
        AuthCase{"chinese_counts_code_points", [](auto& fs) { fs.files[kFile] = repeat(kChinese, 125); }, "true",
                 repeat(kChinese, 25)},
        AuthCase{"short_file_whole", [](auto& fs) { fs.files[kFile] = "{\"state\":{}}"; }, "true", "{\"state\":{}}"},
        AuthCase{"invalid_utf8", [](auto& fs) { fs.files[kFile] = "{\"a\":\"\xff\xfe\"}"; }, "true", "<read error>"},
        AuthCase{"directory", [](auto& fs) { fs.dirs.insert(kFile); }, "true", "<read error>"},
        AuthCase{"empty_file", [](auto& fs) { fs.files[kFile] = ""; }, "true", ""},
        AuthCase{"line_feeds_kept", [](auto& fs) { fs.files[kFile] = "a\nb\n"; }, "true", "a\nb\n"},
        AuthCase{"token_masked",
                 [](auto& fs) {
                   // Only the token's value may change; the other fields and their order come back
                   // as they are in the file.
                   fs.files[kFile] = R"({"state":{"token":"tok-SECRET","user":{"name":"林"},"loginAt":1},"version":0})";
                 },
                 "true", R"({"state":{"token":"***","user":{"name":"林"},"loginAt":1},"version":0})"},
        AuthCase{"signed_out_token_stays_null",
                 [](auto& fs) { fs.files[kFile] = R"({"state":{"token":null},"version":0})"; }, "true",
                 R"({"state":{"token":null},"version":0})"},
        AuthCase{"masked_before_the_cut",
                 [](auto& fs) { fs.files[kFile] = R"({"state":{"token":")" + std::string(300, 'S') + R"(","x":1}})"; },
                 "true", R"({"state":{"token":"***","x":1}})"},
        AuthCase{"pretty_printed_record_keeps_its_layout",
                 [](auto& fs) { fs.files[kFile] = "{\n  \"state\": {\n    \"token\": \"tok-SECRET\"\n  },\n  \"version\": 0\n}"; },
                 "true", "{\n  \"state\": {\n    \"token\": \"***\"\n  },\n  \"version\": 0\n}"},
        AuthCase{"damaged_record_masked_by_scan",
                 [](auto& fs) { fs.files[kFile] = R"({"state":{"token" : "tok-SECRET", "user":)"; }, "true",
                 R"({"state":{"token" : "***", "user":)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnCommands, ReadAuthFileRejectsWhenTheDataFolderIsUnknown) {
  // Without a data folder there is no path to report, so here the command rejects instead of
  // answering with a marker.
  platform_.paths.app_data = std::nullopt;
  EXPECT_EQ(dispatch("read_auth_file").error, "no data folder");
}

TEST_F(OwnCommands, ReadAuthFileNeverShowsTheTokenWhereverTheCutFalls) {
  // Whatever the length of the text before it, no run of the token's characters reaches the preview.
  for (int pad = 0; pad < 220; pad += 7) {
    // The token starts 17 characters after the padding is left out of the count. With a pad of 175
    // it starts at 192, so a cut at 200 made before masking would let "SECRETSE" through. Small
    // pads put the whole token before the cut, the largest put it beyond.
    platform_.files.files[kFile] = R"({"p":")" + std::string(pad, 'p') + R"(","token":"SECRETSECRET"})";
    const Answer a = dispatch("read_auth_file");
    // Looks for the first four letters only, so part of a token is caught as well as a whole one.
    EXPECT_EQ(a.value->get<std::string>().find("SECR"), std::string::npos) << pad;
  }
}

// Both texts are complete: what follows the token in the input has to be in the expected output
// too, unless the case drops it on purpose.
struct MaskCase {
  const char* name;
  const char* in;
  const char* out;
  friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
};

class MaskSessionToken : public ::testing::TestWithParam<MaskCase> {};

// The comparison is exact, so valid JSON has to keep its spacing, escapes and number spelling such
// as 1.50. Parsing the text and writing it out again would fail the layout cases.
TEST_P(MaskSessionToken, HidesEveryTokenValue) { EXPECT_EQ(mask_session_token(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskSessionToken,
    ::testing::Values(
        MaskCase{"nested_keys_kept_in_order", R"({"z":1,"state":{"token":"t","a":2}})", R"({"z":1,"state":{"token":"***","a":2}})"},
        MaskCase{"no_token_left_as_is", "{ \"a\" : 1 }", "{ \"a\" : 1 }"},
        MaskCase{"token_in_array", R"([{"token":"t"}])", R"([{"token":"***"}])"},
        MaskCase{"not_a_string_token", R"({"token":12345})", R"({"token":"***"})"},
        MaskCase{"escaped_quote_in_damaged_text", R"({"token":"a\"b","x)", R"({"token":"***","x)"},
        MaskCase{"unterminated_token", R"({"token":"abc)", R"({"token":"***)"},
        MaskCase{"two_tokens_in_damaged_text", R"({"token":"a"} {"token": "b")", R"({"token":"***"} {"token": "***")"},
        MaskCase{"key_text_inside_a_value_untouched", R"({"note":"say \"token\":\"x\"","y)", R"({"note":"say \"token\":\"x\"","y)"},
        MaskCase{"plain_text", "hello", "hello"},
        MaskCase{"layout_of_valid_json_kept", "{\n  \"state\" : {\n    \"token\" :  \"tok-SECRET\",\n    \"at\": 1.50\n  }\n}\n",
                 "{\n  \"state\" : {\n    \"token\" :  \"***\",\n    \"at\": 1.50\n  }\n}\n"},
        MaskCase{"escapes_elsewhere_kept", R"({"name": "\u6797", "token": "s", "path": "a\/b"})",
                 R"({"name": "\u6797", "token": "***", "path": "a\/b"})"},
        MaskCase{"escaped_quotes_inside_the_token", R"({"token": "a\"b\\", "x": "y"})", R"({"token": "***", "x": "y"})"},
        MaskCase{"escaped_key", R"({"\u0074oken": "s"})", R"({"\u0074oken": "***"})"},
        MaskCase{"several_token_keys", R"({"token":"a", "state":{"token":"b"}, "token":"c"})",
                 R"({"token":"***", "state":{"token":"***"}, "token":"***"})"},
        MaskCase{"token_text_inside_another_value", R"({"note": "\"token\": \"x\"", "token": "s"})",
                 R"({"note": "\"token\": \"x\"", "token": "***"})"},
        MaskCase{"token_as_a_value_only", R"({"kind": "token", "list": ["token", "x"]})",
                 R"({"kind": "token", "list": ["token", "x"]})"},
        MaskCase{"token_is_an_object", R"({"token": {"value": "s", "list": [1, "}"]}, "x": 1})", R"({"token": "***", "x": 1})"},
        MaskCase{"token_is_an_array", R"({"token" : [1, "two"] })", R"({"token" : "***" })"},
        MaskCase{"token_is_a_number", R"({"token": -1.5e3, "x": 2})", R"({"token": "***", "x": 2})"},
        MaskCase{"token_is_true", "{\"token\":true}", "{\"token\":\"***\"}"},
        MaskCase{"null_token_kept", R"({ "token" : null })", R"({ "token" : null })"},
        MaskCase{"damaged_object_token_cut", R"({"token": {"value": "se)", R"({"token": "***")"},
        MaskCase{"damaged_text_with_a_later_token", R"({"token": "a", "x": tru "y": {"token": 7)", R"({"token": "***", "x": tru "y": {"token": "***")"},
        MaskCase{"key_cut_after_colon", R"({"token": )", R"({"token": )"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the session handed in with the page ----------------------------------------------------------

// What is expected is made when the test runs: GoogleTest copies every parameter when it registers
// the tests, in each test's process, and two of these hold a quarter of a megabyte.
struct HandInCase {
  const char* name;
  // Gets the whole platform and not just the files, because some cases change the data folder.
  std::function<void(test::FakePlatform&)> setup;
  std::function<json()> expected;
  friend void PrintTo(const HandInCase& c, std::ostream* os) { *os << c.name; }
};

class SessionHandIn : public ::testing::TestWithParam<HandInCase> {};

TEST_P(SessionHandIn, HandsInTheFileWholeOrNothing) {
  test::FakePlatform platform;
  GetParam().setup(platform);
  // Both keys are expected in each case, with null for an unknown folder or a session that cannot
  // be handed in. An empty file gives empty text, which is not the same as null.
  EXPECT_EQ(session_hand_in(platform.paths, platform.files), GetParam().expected());
  // Reading hands the file in as it is: no folder made, nothing written.
  for (const auto& call : platform.files.calls) EXPECT_TRUE(call.rfind("stat ", 0) == 0 || call.rfind("read_file ", 0) == 0) << call;
}

// Expected back byte for byte with its token, where read_auth_file would mask it.
const std::string kRecord = R"({"state":{"token":"tok-1","user":{"name":"林"}},"version":0})";

// The limit is inclusive: a file of exactly kHandedInSessionLimit bytes is handed in, and one byte
// more gives null, not a shortened text that would no longer parse. A directory or text that is
// not UTF-8 also gives null, while the folder is still reported.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionHandIn,
    ::testing::Values(
        HandInCase{"record_whole_with_its_token", [](auto& p) { p.files.files[kFile] = kRecord; },
                   [] { return json{{"appDataDir", kDir}, {"session", kRecord}}; }},
        HandInCase{"no_file", [](auto&) {}, [] { return json{{"appDataDir", kDir}, {"session", nullptr}}; }},
        HandInCase{"empty_file_is_empty_text", [](auto& p) { p.files.files[kFile] = ""; },
                   [] { return json{{"appDataDir", kDir}, {"session", ""}}; }},
        HandInCase{"directory", [](auto& p) { p.files.dirs.insert(kFile); },
                   [] { return json{{"appDataDir", kDir}, {"session", nullptr}}; }},
        HandInCase{"invalid_utf8", [](auto& p) { p.files.files[kFile] = "{\"a\":\"\xff\"}"; },
                   [] { return json{{"appDataDir", kDir}, {"session", nullptr}}; }},
        HandInCase{"at_the_limit", [](auto& p) { p.files.files[kFile] = std::string(kHandedInSessionLimit, 'a'); },
                   [] { return json{{"appDataDir", kDir}, {"session", std::string(kHandedInSessionLimit, 'a')}}; }},
        HandInCase{"over_the_limit", [](auto& p) { p.files.files[kFile] = std::string(kHandedInSessionLimit + 1, 'a'); },
                   [] { return json{{"appDataDir", kDir}, {"session", nullptr}}; }},
        HandInCase{"no_data_folder", [](auto& p) { p.paths.app_data = std::nullopt; },
                   [] { return json{{"appDataDir", nullptr}, {"session", nullptr}}; }},
        HandInCase{"folder_with_a_trailing_slash",
                   [](auto& p) {
                     // The file must be found under kFile, with a single slash, although the
                     // folder itself is reported with its slash as given.
                     p.paths.app_data = kDir + "/";
                     p.files.files[kFile] = kRecord;
                   },
                   [] { return json{{"appDataDir", kDir + "/"}, {"session", kRecord}}; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vyt
