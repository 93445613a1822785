#pragma once
// "window": what the page asks of the window it shows in. Only `is_fullscreen` so far, which the
// page asks on every resize; the program has one window, the main one.
#include "platform/window_ops.h"
#include "plugins/plugin_table.h"

namespace vyt {

class WindowPlugin : public TablePlugin {
 public:
  explicit WindowPlugin(WindowOps& windows);
};

}  // namespace vyt
