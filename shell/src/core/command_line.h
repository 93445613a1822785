#pragma once
// What the program's own command line asks for, read before anything needs a display or the
// running instance: --help and --version answer and end; an option the program does not know
// ends it with status 2.
#include <string>
#include <string_view>
#include <vector>

namespace vyt {

struct CommandLine {
  enum class Action { Run, Help, Version, Unknown };
  Action action = Action::Run;
  std::string unknown;      // the first option nobody reads, as given
  bool automation = false;  // --automation (a test build only: elsewhere it is unknown)
};

// `args` without the program's name. Besides its own options the program keeps GTK's (read by
// GTK's start): --display, --class, --name, --gtk-module, --g-fatal-warnings and the debug ones,
// with their value after `=` or as the next argument. Words that are no option are left alone,
// and so is everything after `--`. An unknown option wins over --help, and --help over --version.
CommandLine read_command_line(const std::vector<std::string>& args, bool test_build);

// The --help text, Chinese, ending with a line break.
std::string command_line_help(std::string_view command);

// The exit status of a start with an option nobody reads.
constexpr int kUnknownOptionExit = 2;

}  // namespace vyt
