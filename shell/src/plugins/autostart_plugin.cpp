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

std::string autostart_entry(const AppConfig& config, std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop_entry_string(config.product_name) + "\n"
         "Comment=" + desktop_entry_string(config.description) + "\n"
         "Exec=" + exec_argument(executable) + " " + std::string(kAutostartArgument) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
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

AutostartPlugin::AutostartPlugin(const AppConfig& config, Paths& paths, FileSystem& files) {
  const std::string identifier = config.identifier;
  on("is_enabled", [&paths, &files, identifier](const Invocation&, const auto&, const Reply& reply) {
    const auto path = entry_path(paths, identifier);
    if (!path) return reply.reject(path.error());
    const auto exists = files.exists(path.value());
    if (!exists) return reply.reject(exists.error());
    reply.resolve(exists.value());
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
    if (exists.value()) {
      if (Status s = files.remove(path.value(), false); !s) return reply.reject(s.error());
    }
    reply.resolve(nullptr);
  });
}

}  // namespace vyt
