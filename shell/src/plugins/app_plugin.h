#pragma once
// "app": what the program says about itself. Only `version` so far: the running version, which
// the page shows and an update changes.
#include <string>

#include "plugins/plugin_table.h"

namespace vyt {

class AppPlugin : public TablePlugin {
 public:
  explicit AppPlugin(std::string version);
};

}  // namespace vyt
