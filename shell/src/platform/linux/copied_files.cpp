#include "platform/linux/copied_files.h"

#include "platform/linux/file_drop.h"

namespace vyt::linux_platform {

std::vector<std::string> copied_file_paths(std::string_view target, std::string_view data) {
  if (target == kCopiedFilesTargets[1]) return file_paths_from_uri_list(data);
  if (target != kCopiedFilesTargets[0]) return {};
  data = data.substr(0, data.find('\0'));
  const std::size_t end = data.find('\n');
  std::string_view action = data.substr(0, end);
  if (!action.empty() && action.back() == '\r') action.remove_suffix(1);
  // Pasting copies either way: a file cut in the file manager stays where it is.
  if (action != "copy" && action != "cut") return {};
  return end == std::string_view::npos ? std::vector<std::string>() : file_paths_from_uri_list(data.substr(end + 1));
}

}  // namespace vyt::linux_platform
