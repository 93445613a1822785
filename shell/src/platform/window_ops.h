#pragma once
#include <string_view>

#include "core/result.h"

namespace vyt {

// Window operations by label; each either succeeds or fails with a text. UI thread only.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual bool exists(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Result<bool> is_fullscreen(std::string_view label) = 0;
};

}  // namespace vyt
