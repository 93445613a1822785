#pragma once
// Where the page may write beyond the permission set's scopes, because the user chose the place:
// a file picked in a save dialog (for this run) and a folder picked in the folder picker (with all
// below it, remembered across runs). One folder no grant reaches: the shell's own, which holds the
// list of picked folders, so that the page cannot add a folder to it. Used from the UI thread and
// from workers.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vyt {

// How many picked folders are remembered; the oldest goes first.
inline constexpr std::size_t kMaxSavedFolders = 20;

class WriteGrants {
 public:
  // `own_folder` is the shell's own folder, resolved; empty: none.
  explicit WriteGrants(std::string own_folder = {}) : own_folder_(std::move(own_folder)) {}

  // Paths in resolved form (FileSystem::resolve); others are ignored.
  void grant_file(const std::string& path);
  // Puts the folder first in the list (dropping the oldest beyond the limit); returns the list.
  std::vector<std::string> grant_folder(const std::string& path);
  void restore_folders(const std::vector<std::string>& folders);
  std::vector<std::string> folders() const;

  // Whether a grant covers the resolved `path`: a granted file exactly, or anything below a
  // granted folder, and the folder itself too when `folder_itself` (for making it).
  bool admits(std::string_view path, bool folder_itself) const;
  // The shell's own folder and everything in it.
  bool is_protected(std::string_view path) const;

 private:
  std::string own_folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
  std::vector<std::string> folders_;  // most recent first
};

// The remembered folders as the shell keeps them: {"folders": [...]}.
std::string encode_saved_folders(const std::vector<std::string>& folders);
// Reads what encode_saved_folders wrote; a damaged text, or an entry that is not a resolved path,
// counts as nothing. At most kMaxSavedFolders are taken.
std::vector<std::string> decode_saved_folders(std::string_view text);

// Whether `path` is `folder` or lies below it (both resolved).
bool is_within(std::string_view path, std::string_view folder);

}  // namespace vyt
