#include "platform/linux/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <glib.h>

#include "platform/linux/os_error.h"
#include "platform/linux/program_installer.h"
#include "platform/linux/temp_root.h"

namespace vyt::linux_platform {
namespace {

Result<std::string> special_dir(GUserDirectory which, const char* name) {
  const char* dir = g_get_user_special_dir(which);
  if (!dir || !*dir) return Result<std::string>::failure(std::string("the user has no ") + name + " folder");
  return std::string(dir);
}

std::string join(const char* base, const std::string& a, const char* b = nullptr) {
  std::string out = std::string(base) + "/" + a;
  if (b) out += std::string("/") + b;
  return out;
}

}  // namespace

Result<std::string> XdgPaths::app_data_dir() { return join(g_get_user_data_dir(), identifier_); }
Result<std::string> XdgPaths::home_dir() { return std::string(g_get_home_dir()); }
Result<std::string> XdgPaths::temp_dir() {
  std::call_once(temp_once_, [this] {
    temp_root_ = make_temp_root(g_get_tmp_dir(), ::getuid(), join(g_get_user_cache_dir(), identifier_, "tmp"));
  });
  return *temp_root_;
}
// Saves default to the Download folder; a user who never configured one gets ~/Downloads, where
// the user-folder tools and browsers put it, rather than no place to save at all.
Result<std::string> XdgPaths::downloads_dir() {
  auto configured = special_dir(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  if (configured) return configured;
  return join(g_get_home_dir(), "Downloads");
}
Result<std::string> XdgPaths::desktop_dir() { return special_dir(G_USER_DIRECTORY_DESKTOP, "Desktop"); }
Result<std::string> XdgPaths::documents_dir() { return special_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
Result<std::string> XdgPaths::pictures_dir() { return special_dir(G_USER_DIRECTORY_PICTURES, "Pictures"); }
Result<std::string> XdgPaths::videos_dir() { return special_dir(G_USER_DIRECTORY_VIDEOS, "Videos"); }
Result<std::string> XdgPaths::autostart_dir() { return join(g_get_user_config_dir(), "autostart"); }
Result<std::string> XdgPaths::config_dir() { return join(g_get_user_config_dir(), identifier_); }

// An installed program is started through its launcher on PATH, which stays where it is while the
// package or an update changes the file behind it; a plain build through its own file.
Result<std::string> XdgPaths::executable_path() {
  auto program = running_program_file();
  if (!program) return program;
  const auto launcher = launcher_path(running_install_kind(), program.value());
  if (!launcher) return program;
  char* target = ::realpath(launcher->c_str(), nullptr);
  const bool same = target && program.value() == target;
  std::free(target);
  return same ? *launcher : program.value();
}

std::string web_view_data_dir(const std::string& identifier) {
  return join(g_get_user_data_dir(), identifier, "webview");
}

std::string web_view_cache_dir(const std::string& identifier) {
  return join(g_get_user_cache_dir(), identifier, "webview");
}

}  // namespace vyt::linux_platform
