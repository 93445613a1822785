#pragma once
#include "platform/opener.h"

namespace vyt::linux_platform {

// Hands addresses and files to `xdg-open` as found on PATH, started with an argument vector
// (never through a shell) and not waited for.
class XdgOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;
};

}  // namespace vyt::linux_platform
