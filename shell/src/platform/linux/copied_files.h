#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace vyt::linux_platform {

// The clipboard targets that copied files come as, the one file managers of GNOME's kind write
// first: "copy" or "cut" on the first line, then one URI a line; then the plain URI list others
// write (and GNOME's too).
inline constexpr std::array<const char*, 2> kCopiedFilesTargets = {"x-special/gnome-copied-files", "text/uri-list"};

// The files of this machine that the data of one of those targets names, as absolute paths in its
// order (decoded; other schemes and hosts left out, as for dropped files), and the names of those
// whose paths are not UTF-8; none for another target.
CopiedFiles copied_file_paths(std::string_view target, std::string_view data);

}  // namespace vyt::linux_platform
