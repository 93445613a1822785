/*
 * Checks read_command_line() against a table of argument lists, then the help text. The action
 * depends on which options occur and not on their order: an unknown option outranks --help, --help
 * outranks --version, and otherwise the program runs. Plain words and whatever follows -- are
 * passed over.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

using vyt::CommandLine;
using Action = CommandLine::Action;

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  // Makes --automation a known option; without it the option is reported as unknown.
  bool test_build;
  Action action;
  // The argument as typed, with any =value.
  std::string unknown;
};

TEST(CommandLine, ReadsItsOwnOptionsAndGtksAndNamesTheFirstUnknownOne) {
  const CommandLineCase cases[] = {
      {"nothing", {}, false, Action::Run, ""},
      {"launch at login", {"--autostart"}, false, Action::Run, ""},
      {"help", {"--help"}, false, Action::Help, ""},
      {"short help", {"-h"}, false, Action::Help, ""},
      {"version", {"--version"}, false, Action::Version, ""},
      {"help over version", {"--version", "--help"}, false, Action::Help, ""},
      {"unknown over help", {"--help", "--bogus"}, false, Action::Unknown, "--bogus"},
      {"the first unknown is named", {"-x", "--bogus=1"}, false, Action::Unknown, "-x"},
      {"an option's value is kept whole", {"--helpme=now"}, false, Action::Unknown, "--helpme=now"},
      {"--help with a value is unknown", {"--help=1"}, false, Action::Unknown, "--help=1"},
      {"GTK's display, joined", {"--display=:3", "--version"}, false, Action::Version, ""},
      // The value of a GTK option that takes one is never read as an option of its own.
      {"GTK's display, apart", {"--display", "--bogus"}, false, Action::Run, ""},
      {"GTK's flag", {"--g-fatal-warnings", "--class", "X", "--name=y"}, false, Action::Run, ""},
      {"words are no options", {"some-file", "-"}, false, Action::Run, ""},
      {"nothing after --", {"--", "--bogus", "--help"}, false, Action::Run, ""},
      {"automation in a test build", {"--automation"}, true, Action::Run, ""},
      {"automation elsewhere", {"--automation"}, false, Action::Unknown, "--automation"},
  };
  for (const auto& c : cases) {
    const CommandLine line = vyt::read_command_line(c.args, c.test_build);
    // The case name goes into the message because all cases share one test.
    EXPECT_EQ(line.action, c.action) << c.name;
    EXPECT_EQ(line.unknown, c.unknown) << c.name;
  }
  // The table does not look at the automation flag, so it is checked here: the option sets it, a
  // test build alone does not.
  EXPECT_TRUE(vyt::read_command_line({"--automation"}, true).automation);
  EXPECT_FALSE(vyt::read_command_line({"--autostart"}, true).automation);
}

TEST(CommandLine, HelpNamesTheCommandAndEveryOption) {
  const std::string help = vyt::command_line_help("vyt-assistant");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind("用法：vyt-assistant [选项]\n", 0), 0u) << help;
  for (const char* option : {"--help", "--version", "--autostart", "--display"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
