/*
 * Tests a desktop entry by having GLib load it and releasing the result at once; null means
 * refused.
 */
#include "platform/linux/desktop_entry.h"

#include <gio/gdesktopappinfo.h>

namespace vyt::linux_platform {

bool desktop_entry_loads(const std::string& path) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return false;
  g_object_unref(info);
  return true;
}

}  // namespace vyt::linux_platform
