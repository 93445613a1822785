#pragma once
#include <functional>
#include <string>

#include "core/result.h"

namespace vyt {

// Hands addresses and files to the system's default handlers. The answer comes once the handler
// has said whether it opened anything (on the UI thread): a failure is the page's to tell.
class Opener {
 public:
  using Opened = std::function<void(Status)>;
  virtual ~Opener() = default;
  virtual void open_url(const std::string& url, Opened done) = 0;
  virtual void open_path(const std::string& path, Opened done) = 0;
};

}  // namespace vyt
