/*
 * Turns clipboard data into file lists: copied_file_paths picks the format by target, takes
 * GNOME's action line off, and sorted splits the decoded paths by whether they are UTF-8.
 */
#include "platform/linux/copied_files.h"

#include <glib.h>

#include "core/utf8.h"
#include "platform/linux/file_drop.h"

namespace vyt::linux_platform {
namespace {

CopiedFiles sorted(const std::vector<std::string>& local_paths) {
  CopiedFiles files;
  for (const std::string& path : local_paths) {
    if (is_valid_utf8(path)) {
      files.paths.push_back(path);
      continue;
    }
    // The display name replaces bytes that are not UTF-8, so it can be shown but may not name the
    // file.
    gchar* name = g_filename_display_basename(path.c_str());
    files.not_utf8.emplace_back(name);
    g_free(name);
  }
  return files;
}

}  // namespace

CopiedFiles copied_file_paths(std::string_view target, std::string_view data) {
  if (target == kCopiedFilesTargets[1]) return sorted(local_paths_from_uri_list(data));
  if (target != kCopiedFilesTargets[0]) return {};
  data = data.substr(0, data.find('\0'));
  const std::size_t end = data.find('\n');
  std::string_view action = data.substr(0, end);
  if (!action.empty() && action.back() == '\r') action.remove_suffix(1);
  // Pasting copies either way: a file cut in the file manager stays where it is.
  if (action != "copy" && action != "cut") return {};
  return end == std::string_view::npos ? CopiedFiles() : sorted(local_paths_from_uri_list(data.substr(end + 1)));
}

}  // namespace vyt::linux_platform
