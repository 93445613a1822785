#pragma once
#include <string>

#include "core/result.h"

namespace vyt::linux_platform {

// The shell's own temporary folder: "<system tmp>/vyt-<uid>", a folder of the user's alone (a real
// folder, not a link, owned by `uid`, mode 0700). When that name is someone else's or a link (in a
// folder every user can write to, anybody could have made it), `fallback` is used instead, made
// with its missing parents and checked the same way.
Result<std::string> make_temp_root(const std::string& system_tmp, unsigned uid, const std::string& fallback);

// A folder of `uid`'s alone at `path`: made 0700 when missing (with its missing parents, 0700, when
// `parents`), else checked to be a real folder owned by `uid` and set to 0700.
Status own_private_folder(const std::string& path, unsigned uid, bool parents);

// The names inside the temporary folder that hold one run's scratch files, removed at start.
inline constexpr const char* kScratchFolders[] = {"vyt-share", "vyt-preview"};
// Removes them (never following a link out of the folder); one that is missing is fine.
void clear_scratch_folders(const std::string& root);

}  // namespace vyt::linux_platform
