#pragma once
// "autostart": launch at login as an XDG autostart entry "<autostart dir>/<identifier>.desktop"
// that starts this executable with the single argument --autostart.
#include <functional>
#include <string>
#include <string_view>

#include "context/app_config.h"
#include "plugins/plugin_table.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vyt {

inline constexpr std::string_view kAutostartArgument = "--autostart";

// Whether the desktop can load the entry file at a path and start what it names (empty: not asked).
using EntryLoads = std::function<bool(const std::string& path)>;

class AutostartPlugin : public TablePlugin {
 public:
  AutostartPlugin(const AppConfig& config, Paths& paths, FileSystem& files, EntryLoads loads = {});
};

// The entry's file text for `executable`.
std::string autostart_entry(const AppConfig& config, std::string_view executable);

// One argument of an Exec line: quoted, with ", `, $ and \ escaped and % doubled, then written
// with the escapes of a string value (so one backslash in the path becomes four in the file).
std::string exec_argument(std::string_view arg);

// The Exec value that starts `executable` with `argument`. GLib checks that the first word names
// an existing file before it turns "%%" into "%", so a program whose path holds "%" is started
// through /bin/sh, with the path as an argument that the shell never reads as code.
std::string exec_line(std::string_view executable, std::string_view argument);

// Whether an entry's text starts the program at login: not when the desktop's own settings switched
// it off (`Hidden=true`, `X-GNOME-Autostart-enabled=false` in its [Desktop Entry] group).
bool autostart_entry_enabled(std::string_view entry_text);

// A string value of a desktop entry: backslash, newline, tab and carriage return escaped.
std::string desktop_entry_string(std::string_view value);

}  // namespace vyt
