// The page key: which caller in the web view is the top frame of the page now shown.
#include "bridge/page_key.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "bridge/page_call.h"
#include "bridge/page_scripts.h"
#include "bridge/router.h"
#include "commands/own_commands.h"
#include "fakes.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using nlohmann::json;

PageKeys::Random random_of(std::uint8_t seed) {
  PageKeys::Random r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return r;
}

TEST(PageKeys, AKeyIsTheHexOfItsRandomBytes) {
  PageKeys keys;
  PageKeys::Random r{};
  r[0] = 0x0f;
  r[1] = 0xa0;
  r[31] = 0xff;
  const std::string key = keys.begin_load(r);
  EXPECT_EQ(key, "0fa0" + std::string(58, '0') + "ff");
  EXPECT_NE(keys.begin_load(random_of(1)), keys.begin_load(random_of(2)));
}

TEST(PageKeys, NothingIsAdmittedBeforeALoadCommits) {
  PageKeys keys;
  EXPECT_FALSE(keys.admits(""));
  const std::string first = keys.begin_load(random_of(1));
  EXPECT_FALSE(keys.admits(first));
  EXPECT_FALSE(keys.admits(""));
}

TEST(PageKeys, OnlyTheCommittedDocumentsKeyIsAdmitted) {
  PageKeys keys;
  const std::string first = keys.begin_load(random_of(1));
  keys.commit_load();
  EXPECT_TRUE(keys.admits(first));

  // While the next load has not committed, the page shown keeps working with its own key.
  const std::string second = keys.begin_load(random_of(2));
  EXPECT_TRUE(keys.admits(first));
  EXPECT_FALSE(keys.admits(second));

  keys.commit_load();
  EXPECT_TRUE(keys.admits(second));
  EXPECT_FALSE(keys.admits(first));  // the old document is gone; its key with it
}

TEST(PageKeys, ALoadReplacedBeforeItCommittedLeavesNoKeyBehind) {
  PageKeys keys;
  const std::string abandoned = keys.begin_load(random_of(1));
  const std::string taken = keys.begin_load(random_of(2));
  keys.commit_load();
  EXPECT_TRUE(keys.admits(taken));
  EXPECT_FALSE(keys.admits(abandoned));
}

TEST(PageKeys, ACommitWithoutAStartedLoadAdmitsNothing) {
  PageKeys keys;
  const std::string first = keys.begin_load(random_of(1));
  keys.commit_load();
  keys.commit_load();  // a document the shell made no key for
  EXPECT_FALSE(keys.admits(first));
  EXPECT_FALSE(keys.admits(""));
}

TEST(PageKeys, NearMissesAreRefused) {
  PageKeys keys;
  const std::string key = keys.begin_load(random_of(3));
  keys.commit_load();
  std::string last_changed = key;
  last_changed.back() = last_changed.back() == '0' ? '1' : '0';
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, key);
  for (const std::string& guess : {std::string(), key.substr(0, key.size() - 1), key + "0", last_changed, upper,
                                   std::string(key.size(), '0'), " " + key.substr(1)}) {
    EXPECT_FALSE(keys.admits(guess)) << '"' << guess << '"';
  }
  EXPECT_TRUE(keys.admits(key));
}

// --- from the posted message to the router's answer ------------------------------------------

struct CallCase {
  const char* name;
  std::function<json(const std::string& key)> message;  // as a frame posts it, given the page's key
  bool own_origin_shown;
  std::optional<json> value;         // resolved with
  std::optional<std::string> error;  // or rejected with
  friend void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }
};

class PageCallThroughTheRouter : public ::testing::TestWithParam<CallCase> {
 protected:
  PageCallThroughTheRouter() : router_(test::shipped_context().permissions) {
    register_own_commands(router_, platform_.services());
    key_ = keys_.begin_load(random_of(7));
    keys_.commit_load();
  }

  test::FakePlatform platform_;
  CommandRouter router_;
  PageKeys keys_;
  std::string key_;
};

TEST_P(PageCallThroughTheRouter, AnswersTheTopFrameAlone) {
  const auto call = read_page_call(GetParam().message(key_).dump());
  ASSERT_TRUE(call.ok()) << call.error();
  test::Answer a;
  router_.dispatch(page_invocation(call.value(), GetParam().own_origin_shown, keys_, "main"), test::capture(a));
  platform_.tasks.run_all();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.value, GetParam().value);
  EXPECT_EQ(a.error, GetParam().error);
  if (GetParam().error) {
    EXPECT_TRUE(platform_.windows.calls.empty());  // nothing ran
  }
}

const std::string kRefusedHide = "Command hide_main_window not allowed by ACL";

INSTANTIATE_TEST_SUITE_P(
    Callers, PageCallThroughTheRouter,
    ::testing::Values(
        CallCase{"top_frame_with_its_key", [](const std::string& k) { return json{{"cmd", "read_clipboard_files"}, {"key", k}}; },
                 true, json{{"paths", json::array()}, {"notUtf8", json::array()}}, std::nullopt},
        CallCase{"without_a_key", [](const std::string&) { return json{{"cmd", "hide_main_window"}}; }, true,
                 std::nullopt, kRefusedHide},
        CallCase{"with_an_empty_key", [](const std::string&) { return json{{"cmd", "hide_main_window"}, {"key", ""}}; },
                 true, std::nullopt, kRefusedHide},
        CallCase{"with_a_guessed_key",
                 [](const std::string& k) { return json{{"cmd", "hide_main_window"}, {"key", std::string(k.size(), 'a')}}; },
                 true, std::nullopt, kRefusedHide},
        CallCase{"with_a_key_that_is_not_text",
                 [](const std::string&) { return json{{"cmd", "hide_main_window"}, {"key", json::array({1, 2})}}; }, true,
                 std::nullopt, kRefusedHide},
        CallCase{"key_inside_the_arguments",
                 [](const std::string& k) { return json{{"cmd", "hide_main_window"}, {"args", {{"key", k}}}}; }, true,
                 std::nullopt, kRefusedHide},
        CallCase{"right_key_on_a_page_of_another_origin",
                 [](const std::string& k) { return json{{"cmd", "hide_main_window"}, {"key", k}}; }, false,
                 std::nullopt, kRefusedHide},
        CallCase{"plugin_command_without_a_key",
                 [](const std::string&) {
                   return json{{"cmd", "plugin:path|resolve_directory"}, {"args", {{"directory", "AppData"}}}};
                 },
                 true, std::nullopt, "Command plugin:path|resolve_directory not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPageCall, TakesTheKeyBesideTheCommand) {
  const auto call = read_page_call(R"({"cmd": "plugin:fs|exists", "args": {"path": "/tmp"}, "key": "k1"})");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, "plugin:fs|exists");
  EXPECT_EQ(call.value().args, json({{"path", "/tmp"}}));
  EXPECT_EQ(call.value().key, "k1");
  const auto bare = read_page_call(R"({"cmd": "read_clipboard_files", "args": null})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().args, json::object());
  EXPECT_EQ(bare.value().key, "");
}

TEST(ReadPageCall, RefusesWhatIsNotACall) {
  for (const char* text : {"[]", "\"cmd\"", "{}", R"({"cmd": 5})", R"({"cmd": "x", "args": [1]})", "{"}) {
    EXPECT_FALSE(read_page_call(text).ok()) << text;
  }
}

// --- the script that holds the key -----------------------------------------------------------

TEST(PageScript, HoldsTheKeyOnceInAConstantAboveEveryFunction) {
  const std::string key(64, 'c');
  const std::string script = page_script("linux", key, nullptr);
  ASSERT_EQ(script.rfind("(() => {", 0), 0u);  // the outer function, which nothing can reach
  const std::size_t at = script.find("const key = \"" + key + "\";");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(script.find(key, at + 1 + key.size()), std::string::npos) << "the key is written once";
  // Every function the page can reach starts after the key's declaration, so none shows the key
  // in its source text.
  std::smatch first;
  const std::string inner = script.substr(8);
  ASSERT_TRUE(std::regex_search(inner, first, std::regex(R"(function\b|=>|\w+\s*\([^)]*\)\s*\{)")));
  EXPECT_LT(at, 8 + static_cast<std::size_t>(first.position(0)));
  // Calls carry it; nothing stores it where the page could read it.
  EXPECT_NE(script.find("post({ cmd, args, key })"), std::string::npos);
  EXPECT_FALSE(std::regex_search(script, std::regex(R"(=\s*key\b)")));
}

TEST(PageScript, WritesItsValuesAsStringLiterals) {
  // The key is ours, but nothing typed into the script is ever pasted as code.
  const std::string script = page_script("li\"nux", "k\"); alert(1); (\"", nullptr);
  EXPECT_NE(script.find(R"(const key = "k\"); alert(1); (\"";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const platform = "li\"nux";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const handlerName = "vyt";)"), std::string::npos);
}

TEST(PageScript, HandsInItsDataAsOneStringThatIsParsed) {
  // A stored record is outside input: quotes, a closing script tag, line separators and bytes that
  // are no UTF-8 all stay inside the one literal, in ASCII.
  const nlohmann::json handed_in{{"session", "\"); alert(1); (\"</script>\u2028\u2029林"}, {"x", "\xff"}};
  const std::string script = page_script("linux", "k", handed_in);
  const std::string start = "let handedIn = JSON.parse(";
  const std::size_t open = script.find(start);
  ASSERT_NE(open, std::string::npos);
  // The literal ends at its first unescaped quote, and the call closes right after it.
  std::size_t close = open + start.size() + 1;
  while (close < script.size() && script[close] != '"') close += script[close] == '\\' ? 2 : 1;
  ASSERT_EQ(script.substr(close, 3), "\");");
  const std::string literal = script.substr(open + start.size(), close + 1 - open - start.size());
  for (const unsigned char c : literal) EXPECT_LT(c, 0x80) << "only ASCII in the literal";
  // Read back as the page reads it: the literal is a JSON string holding the data's JSON text.
  const auto text = nlohmann::json::parse(literal).get<std::string>();
  const auto back = nlohmann::json::parse(text);
  EXPECT_EQ(back["session"], handed_in["session"]);
  EXPECT_EQ(back["x"], "\uFFFD");
}

}  // namespace
}  // namespace vyt
