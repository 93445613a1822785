#pragma once
// "share": Linux desktops have no share sheet; the page asks first and falls back.
#include "plugins/plugin_table.h"

namespace vyt {

class SharePlugin : public TablePlugin {
 public:
  SharePlugin();
};

inline constexpr const char* kNoShareSheet = "share sheet is not available on this platform";

}  // namespace vyt
