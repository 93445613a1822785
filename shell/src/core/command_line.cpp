#include "core/command_line.h"

#include <array>

namespace vyt {
namespace {

// GTK's and GDK's options that gtk_init takes out of the arguments: those with a value, and the one without.
constexpr std::array<std::string_view, 8> kToolkitValueOptions = {
    "--display", "--class", "--name", "--gtk-module", "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug"};
constexpr std::string_view kToolkitFlag = "--g-fatal-warnings";

bool is_toolkit_value_option(std::string_view name) {
  for (std::string_view known : kToolkitValueOptions) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args, bool test_build) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;  // "-" and plain words are no options
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool has_value = name.size() != arg.size();
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--autostart") {
      // Written by launch at login; such a start is like any other.
    } else if (arg == "--automation" && test_build) {
      line.automation = true;
    } else if (arg == kToolkitFlag) {
      // GTK's own, without a value.
    } else if (is_toolkit_value_option(name)) {
      if (!has_value) ++i;  // its value is the next argument, whatever it looks like
    } else if (line.unknown.empty()) {
      line.unknown = std::string(arg);
    }
  }
  if (!line.unknown.empty()) line.action = CommandLine::Action::Unknown;
  else if (help) line.action = CommandLine::Action::Help;
  else if (version) line.action = CommandLine::Action::Version;
  return line;
}

std::string command_line_help(std::string_view command) {
  std::string text = "用法：";
  text += command;
  text +=
      " [选项]\n"
      "\n"
      "启动岚序小助；程序已在运行时，打开它的窗口。\n"
      "\n"
      "选项：\n"
      "  -h, --help        显示本帮助并退出\n"
      "  --version         显示版本并退出\n"
      "  --autostart       登录时自动启动所用，与普通启动相同\n"
      "  --display=显示    使用指定的 X 显示（GTK 的选项，--class、--name 等同样可用）\n";
  return text;
}

}  // namespace vyt
