#include "platform/linux/opener.h"

#include <glib.h>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {
namespace {

Status spawn_xdg_open(const std::string& target) {
  GCharPtr program(g_find_program_in_path("xdg-open"));
  if (!program) return fail("xdg-open was not found on PATH");
  // A target that starts with "-" would read as an option of xdg-open.
  if (!target.empty() && target.front() == '-') return fail("refusing to open \"" + target + "\"");
  char* argv[] = {program.get(), const_cast<char*>(target.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself: no zombie is left behind.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error)) {
    return fail(take_error_text(error, "xdg-open could not be started"));
  }
  return ok_status();
}

}  // namespace

Status XdgOpener::open_url(const std::string& url) { return spawn_xdg_open(url); }
Status XdgOpener::open_path(const std::string& path) { return spawn_xdg_open(path); }

}  // namespace vyt::linux_platform
