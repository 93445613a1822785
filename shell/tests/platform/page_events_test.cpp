/*
 * Checks the script text that carries an event and its payload to the page. The tests build a
 * script from both, then either search the raw text or cut the fixed call away with argument_of
 * and parse what is left as JSON. Parsing shows that the values survive, and searching shows how
 * they were written, which parsing would hide.
 */
#include "platform/linux/page_events.h"

#include <string>

#include <gtest/gtest.h>

using vyt::linux_platform::dispatch_script;
using vyt::linux_platform::dispatch_script_json_text;

namespace {

// The && makes the script do nothing on a page where the shell object is not defined.
constexpr std::string_view kPrefix = "window.__VYT_SHELL__ && window.__VYT_SHELL__.dispatch(";
constexpr std::string_view kSuffix = ");";

// The argument of the dispatch call, as the page's script parser would see it.
std::string argument_of(const std::string& script) {
  EXPECT_EQ(script.rfind(kPrefix, 0), 0u) << script;
  EXPECT_TRUE(script.ends_with(kSuffix)) << script;
  return script.substr(kPrefix.size(), script.size() - kPrefix.size() - kSuffix.size());
}

TEST(DispatchScript, TheEventArrivesAsOneJsonObjectWhateverItCarries) {
  struct Case {
    const char* name;
    std::string event;
    nlohmann::json payload;
  };
  const Case cases[] = {
      {"null payload", "tray-check-update", nullptr},
      {"nested payload", "channel:3f2a", {{"event", "Progress"}, {"data", {{"chunkLength", 4096}, {"total", 1 << 20}}}}},
      {"quotes and code in texts", "x\");alert(1);//", {{"text", "</script><script>alert('x')</script>"}}},
      {"non-ASCII", "下载完成", {{"name", "报告 final.pdf"}, {"emoji", "😀"}}},
      {"line separators", "line", {{"text", "a\u2028b\u2029c\nd"}}},
      {"array payload", "files", nlohmann::json::array({"/a", "/b"})},
  };
  for (const auto& c : cases) {
    const std::string script = dispatch_script(c.event, c.payload);
    const auto message = nlohmann::json::parse(argument_of(script));
    EXPECT_EQ(message, (nlohmann::json{{"event", c.event}, {"payload", c.payload}})) << c.name;
    // The payload with "c\nd" must carry its line break as an escape. U+2028 and U+2029 are legal
    // inside JSON strings but ended a line in JavaScript before ES2019, so they may not appear raw
    // either.
    EXPECT_EQ(script.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(script.find("\u2028"), std::string::npos) << c.name;
    EXPECT_EQ(script.find("\u2029"), std::string::npos) << c.name;
  }
}

TEST(DispatchScript, LineSeparatorsAreWrittenAsEscapes) {
  const std::string script = dispatch_script("e", "a\u2028b\u2029");
  EXPECT_NE(script.find(R"("a\u2028b\u2029")"), std::string::npos) << script;
}

TEST(DispatchScript, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // 0xC3 opens a two-byte sequence, but 0x28 is "(" and cannot continue it. Only the 0xC3 is
  // replaced, so "ok(" keeps all its readable characters.
  const std::string script = dispatch_script("e", std::string("ok\xC3\x28", 4));
  const auto message = nlohmann::json::parse(argument_of(script));
  EXPECT_EQ(message["payload"], "ok\uFFFD(");
}

TEST(DispatchScript, APayloadGivenAsTextKeepsItsKeyOrder) {
  const std::string payload = R"({"event":"Progress","data":{"downloaded":4096,"total":10000}})";
  for (const std::string event : {"channel:3f2a-b_c", "x\");alert(1);//", "通道\u2028"}) {
    const std::string argument = argument_of(dispatch_script_json_text(event, payload));
    const auto message = nlohmann::json::parse(argument);
    EXPECT_EQ(message["event"], event);
    // Read back as written: "event" before "data", unlike a sorted object.
    EXPECT_NE(argument.find(",\"payload\":" + payload + "}"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("\u2028"), std::string::npos);
  }
}

}  // namespace
