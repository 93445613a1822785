#pragma once
#include <string>

#include "core/result.h"

namespace vyt {

// Hands addresses and files to the system's default handlers.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_path(const std::string& path) = 0;
};

}  // namespace vyt
