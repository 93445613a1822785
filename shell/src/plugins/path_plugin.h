#pragma once
// "path": the user's well-known folders and joining paths with "/".
#include <string>
#include <vector>

#include "plugins/plugin_table.h"
#include "platform/paths.h"

namespace vyt {

class PathPlugin : public TablePlugin {
 public:
  explicit PathPlugin(Paths& paths);
};

// Joins like the page's own join: empty parts dropped, one "/" between parts.
std::string join_paths(const std::vector<std::string>& parts);

}  // namespace vyt
