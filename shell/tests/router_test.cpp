/*
 * Sends commands through a CommandRouter built on the shipped permissions and a fake platform, and
 * compares the answers word for word. The fixture registers the app's own commands; its dispatch
 * helper makes one call, runs the queued fake tasks and hands back the captured answer, so the
 * assertions see the final result. The router tests tell apart an unknown command, a refused one
 * and a bad argument. The argument tests further down read an Invocation through Args directly,
 * without a router.
 */
#include "bridge/router.h"

#include <gtest/gtest.h>

#include "bridge/args.h"
#include "commands/own_commands.h"
#include "assets/embedded_data.h"
#include "fakes.h"
#include "plugins/plugins.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using nlohmann::json;
using test::Answer;
using test::capture;
using test::local_call;

class Router : public ::testing::Test {
 protected:
  // shipped_context() keeps its context in a function-local static, so the permissions outlive the
  // routers built here.
  Router() : router_(test::shipped_context().permissions) {
    register_own_commands(router_, platform_.services());
  }

  Answer dispatch(const Invocation& call) {
    Answer a;
    router_.dispatch(call, capture(a));
    // A command may answer from the task pool instead of inside the call, so the queue is drained
    // before the replies are counted. Exactly one is expected; none, or a second one, fails here
    // with the command's name.
    platform_.tasks.run_all();
    EXPECT_EQ(a.calls, 1) << call.command;
    return a;
  }

  // Declared before router_, so it is built first and destroyed last; the commands registered in
  // router_ are given its services.
  test::FakePlatform platform_;
  CommandRouter router_;
};

class UnknownOwnCommand : public Router, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownOwnCommand, IsNotFound) {
  const Answer a = dispatch(local_call(GetParam()));
  EXPECT_EQ(a.error, "Command " + std::string(GetParam()) + " not found");
  // An empty call list shows that no near match of show_main_window was run as the real command.
  EXPECT_TRUE(platform_.windows.calls.empty());
}

// Names are whole and case-sensitive; the update commands are not built yet.
INSTANTIATE_TEST_SUITE_P(Names, UnknownOwnCommand,
                         ::testing::Values("Show_main_window", "SHOW_MAIN_WINDOW", "show_main_window ", " show_main_window",
                                           "show_main_windo", "show_main_window\n", "read_clipboard_file", "",
                                           "check_for_update", "install_update", "install_update_simple"));

TEST_F(Router, OwnCommandsRunWithoutAnyGrant) {
  EXPECT_EQ(dispatch(local_call("read_clipboard_files")).value, (json{{"paths", json::array()}, {"notUtf8", json::array()}}));
  // JSON null is a real answer: the command resolved without data, which differs from an Answer
  // that holds no value.
  EXPECT_EQ(dispatch(local_call("show_main_window")).value, json(nullptr));
}

TEST_F(Router, OtherOriginsMayCallNothing) {
  // check_for_update is not registered in this fixture, and from the app's own origin it is
  // answered with "not found". Here it gets the ACL text like the others, so the origin is judged
  // before the command is looked up.
  for (const char* command : {"read_clipboard_files", "show_main_window", "plugin:fs|read_text_file", "check_for_update"}) {
    Invocation call = local_call(command, {{"path", "/tmp/x"}});
    call.own_origin = false;
    EXPECT_EQ(dispatch(call).error, "Command " + std::string(command) + " not allowed by ACL");
  }
  EXPECT_TRUE(platform_.windows.calls.empty());
  EXPECT_TRUE(platform_.files.calls.empty());
}

TEST_F(Router, GrantedCommandWithoutAnImplementationIsNotFound) {
  WriteGrants grants;
  // This object and grants are locals passed to the plugin registration, while router_ belongs to
  // the fixture and outlives them, so plugin commands may be dispatched only inside this test
  // body.
  SavedFolders saved(platform_.paths, platform_.files);
  register_plugins(router_, test::shipped_context(), platform_.services(), grants, saved);
  for (const char* command : {"plugin:fs|write", "plugin:fs|read_text_file_lines", "plugin:updater|check",
                              "plugin:window|show", "plugin:path|basename"}) {
    EXPECT_EQ(dispatch(local_call(command)).error, "Command " + std::string(command) + " not found");
  }
  // rename has no grant and stops at the permission check; the names above pass that check and
  // fail for lack of a handler.
  EXPECT_EQ(dispatch(local_call("plugin:fs|rename")).error, "Command plugin:fs|rename not allowed by ACL");
}

struct ArgCase {
  const char* name;
  json args;
  const char* error;  // nullptr: resolves with null
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // default dump of the object.
  friend void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }
};

class SetNewChatEnabled : public Router, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(SetNewChatEnabled, ReadsEnabledAsABoolean) {
  const Answer a = dispatch(local_call("set_new_chat_enabled", GetParam().args));
  if (GetParam().error) {
    EXPECT_EQ(a.error, GetParam().error);
  } else {
    EXPECT_EQ(a.value, json(nullptr));
  }
}

// A macro rather than a constant, because adjacent string literals are joined at compile time and
// ArgCase::error can then point at static storage.
#define INVALID_ENABLED "invalid args `enabled` for command `set_new_chat_enabled`: "

// Nothing is coerced to a boolean: 1, "yes" and null are refused, each with its own type named,
// and "Enabled" counts as a missing key. The case names become part of the test names, so they
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Args, SetNewChatEnabled,
    ::testing::Values(
        ArgCase{"true", {{"enabled", true}}, nullptr}, ArgCase{"false", {{"enabled", false}}, nullptr},
        ArgCase{"extra_keys_ignored", {{"enabled", true}, {"other", 1}}, nullptr},
        ArgCase{"missing", json::object(), INVALID_ENABLED "command set_new_chat_enabled missing required key enabled"},
        ArgCase{"case_of_key", {{"Enabled", true}}, INVALID_ENABLED "command set_new_chat_enabled missing required key enabled"},
        ArgCase{"string", {{"enabled", "yes"}}, INVALID_ENABLED "invalid type: string \"yes\", expected a boolean"},
        ArgCase{"string_with_quote", {{"enabled", "a\"b"}}, INVALID_ENABLED "invalid type: string \"a\\\"b\", expected a boolean"},
        ArgCase{"integer", {{"enabled", 1}}, INVALID_ENABLED "invalid type: integer `1`, expected a boolean"},
        ArgCase{"negative", {{"enabled", -3}}, INVALID_ENABLED "invalid type: integer `-3`, expected a boolean"},
        ArgCase{"float", {{"enabled", 1.5}}, INVALID_ENABLED "invalid type: floating point `1.5`, expected a boolean"},
        ArgCase{"null", {{"enabled", nullptr}}, INVALID_ENABLED "invalid type: null, expected a boolean"},
        ArgCase{"array", {{"enabled", json::array({true})}}, INVALID_ENABLED "invalid type: sequence, expected a boolean"},
        ArgCase{"object", {{"enabled", json::object()}}, INVALID_ENABLED "invalid type: map, expected a boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReaderCase {
  const char* name;
  json value;
  const char* reason;  // after "invalid args `data` for command `write_file`: "
  friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

class BytesArgument : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(BytesArgument, NamesTheBadElement) {
  // The command sent is plugin:fs|write_file, yet the expected text says write_file: error
  // messages drop the plugin prefix.
  const Invocation call = local_call("plugin:fs|write_file", {{"data", GetParam().value}});
  const auto bytes = Args(call).bytes("data");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "invalid args `data` for command `write_file`: " + std::string(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BytesArgument,
    ::testing::Values(ReaderCase{"too_big", json::array({1, 256}), "invalid value: integer `256`, expected u8"},
                      ReaderCase{"negative", json::array({-1}), "invalid value: integer `-1`, expected u8"},
                      ReaderCase{"text_element", json::array({"a"}), "invalid type: string \"a\", expected u8"},
                      ReaderCase{"float_element", json::array({1.0}), "invalid type: floating point `1.0`, expected u8"},
                      ReaderCase{"not_a_list", "AAEC", "invalid type: string \"AAEC\", expected a sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Args, ReadsTheValuesItIsGiven) {
  const Invocation call = local_call("plugin:fs|write_file",
                                     {{"data", {0, 127, 255}}, {"path", "/p"}, {"names", {"a", "b"}}, {"title", nullptr}});
  const Args args(call);
  EXPECT_EQ(args.bytes("data").value(), (std::vector<std::uint8_t>{0, 127, 255}));
  EXPECT_EQ(args.string("path").value(), "/p");
  EXPECT_EQ(args.strings("names").value(), (std::vector<std::string>{"a", "b"}));
  // A null value (title) and a missing key (append) both read as an empty optional, not as an
  // error.
  EXPECT_FALSE(args.optional_string("title").value().has_value());
  EXPECT_FALSE(args.optional_boolean("append").value().has_value());
  EXPECT_EQ(args.optional_string("path").value(), "/p");
  // Reading stops at the first element of the wrong type, here the 0 of [0, 127, 255].
  EXPECT_EQ(args.strings("data").error(),
            "invalid args `data` for command `write_file`: invalid type: integer `0`, expected a string");
}

}  // namespace
}  // namespace vyt
