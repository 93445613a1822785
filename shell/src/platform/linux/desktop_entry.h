#pragma once
#include <string>

namespace vyt::linux_platform {

// Whether GLib (and so the desktop sessions that start entries through it) loads the desktop
// entry at `path`: it refuses one whose Exec does not parse or whose program is not there.
bool desktop_entry_loads(const std::string& path);

}  // namespace vyt::linux_platform
