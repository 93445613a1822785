#pragma once
// "app": what the program says about itself: `version`, the running version, which the page shows
// and an update changes; `bundle_type`, how it was installed ("deb" for the system's package,
// "bin" for a program that replaces its own file).
#include <string>

#include "plugins/plugin_table.h"

namespace vyt {

class AppPlugin : public TablePlugin {
 public:
  AppPlugin(std::string version, std::string bundle_type);
};

}  // namespace vyt
