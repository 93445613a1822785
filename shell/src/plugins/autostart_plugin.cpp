/*
 * Builds the text of a login entry, reads such a text back, and answers the commands that query,
 * write and delete the entry file. An Exec value is escaped in layers: exec_line chooses the
 * words, exec_argument quotes them for the Exec syntax, and desktop_entry_string escapes the
 * result as a file value. The handlers remember nothing between calls; the file on disk is the
 * only record, found through the configured identifier.
 */
#include "plugins/autostart_plugin.h"

#include "bridge/answer.h"

namespace vyt {

std::string desktop_entry_string(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Quoting comes first and string escaping last, because a reader undoes them in the opposite
// order. For /a$b the loop gives "/a\$b", and desktop_entry_string then doubles the backslash,
// giving "/a\\$b".
std::string exec_argument(std::string_view arg) {
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return desktop_entry_string(quoted);
}

std::string exec_line(std::string_view executable, std::string_view argument) {
  std::string line;
  // The words after the script become $0, the executable, and $@, the argument; exec then replaces
  // the shell with the program.
  if (executable.find('%') != std::string_view::npos) line = "/bin/sh -c " + exec_argument("exec \"$0\" \"$@\"") + " ";
  // An empty argument has to be quoted, since unquoted it would vanish from the line; --autostart
  // holds only listed characters and is written bare.
  const bool plain = !argument.empty() && argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                    "0123456789-_=./") == std::string_view::npos;
  return line + exec_argument(executable) + " " + (plain ? std::string(argument) : exec_argument(argument));
}

// Name and Comment are escaped so that a line break in the configuration cannot begin a new key.
// The Exec value arrives escaped word by word and must not be escaped again.
std::string autostart_entry(const AppConfig& config, std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop_entry_string(config.product_name) + "\n"
         "Comment=" + desktop_entry_string(config.description) + "\n"
         "Exec=" + exec_line(executable, kAutostartArgument) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Either key alone turns the entry off and no later line turns it back on, so Hidden=true wins
// over X-GNOME-Autostart-enabled=true. A text with neither key, even an empty one, counts as
// enabled.
bool autostart_entry_enabled(std::string_view entry_text) {
  // Booleans as GLib reads them for the session: "true" or "1", "false" or "0".
  bool in_entry_group = false;
  bool enabled = true;
  while (!entry_text.empty()) {
    const std::size_t end = entry_text.find('\n');
    const std::string_view line = trimmed(entry_text.substr(0, end));
    // Without a final newline the rest is emptied by hand: npos + 1 wraps to 0, and substr would
    // return the same text forever.
    entry_text = end == std::string_view::npos ? std::string_view() : entry_text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the entry group, so keys below it are not counted.
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!in_entry_group || eq == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, eq));
    const std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "Hidden" && (value == "true" || value == "1")) enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && (value == "false" || value == "0")) enabled = false;
  }
  return enabled;
}

namespace {

Result<std::string> entry_path(Paths& paths, const std::string& identifier) {
  auto dir = paths.autostart_dir();
  if (!dir) return dir;
  std::string path = dir.value();
  if (path.empty() || path.back() != '/') path += '/';
  return path + identifier + ".desktop";
}

}  // namespace

// The handlers keep references to config, paths and files, which must outlive them.
AutostartPlugin::AutostartPlugin(const AppConfig& config, Paths& paths, FileSystem& files, EntryLoads loads) {
  const std::string identifier = config.identifier;
  on("is_enabled", [&paths, &files, identifier, loads = std::move(loads)](const Invocation&, const auto&, const Reply& reply) {
    const auto path = entry_path(paths, identifier);
    if (!path) return reply.reject(path.error());
    const auto exists = files.exists(path.value());
    if (!exists) return reply.reject(exists.error());
    if (!exists.value()) return reply.resolve(false);
    // An entry the desktop's own settings switched off is kept there, and starts nothing.
    const auto text = files.read_text_file(path.value());
    if (!text) return reply.reject(text.error());
    // An entry the desktop cannot load starts nothing either.
    reply.resolve(autostart_entry_enabled(text.value()) && (!loads || loads(path.value())));
  });
  on("enable", [&config, &paths, &files](const Invocation&, const auto&, const Reply& reply) {
    const auto dir = paths.autostart_dir();
    if (!dir) return reply.reject(dir.error());
    const auto exe = paths.executable_path();
    if (!exe) return reply.reject(exe.error());
    const auto path = entry_path(paths, config.identifier);
    if (!path) return reply.reject(path.error());
    if (Status s = files.mkdir(dir.value(), true); !s) return reply.reject(s.error());
    if (Status s = files.write_text_file(path.value(), autostart_entry(config, exe.value())); !s) {
      return reply.reject(s.error());
    }
    reply.resolve(nullptr);
  });
  on("disable", [&paths, &files, identifier](const Invocation&, const auto&, const Reply& reply) {
    const auto path = entry_path(paths, identifier);
    if (!path) return reply.reject(path.error());
    const auto exists = files.exists(path.value());
    if (!exists) return reply.reject(exists.error());
    // A missing entry is already disabled, so a repeated call succeeds.
    if (exists.value()) {
      if (Status s = files.remove(path.value(), false); !s) return reply.reject(s.error());
    }
    reply.resolve(nullptr);
  });
}

}  // namespace vyt
