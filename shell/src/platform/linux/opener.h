#pragma once
#include "platform/opener.h"

namespace vyt::linux_platform {

// Hands addresses and files to `xdg-open` as found on PATH, started with an argument vector (never
// through a shell), and answers from its exit status. Where xdg-open runs the browser in the
// foreground it does not end while the browser runs: one still running after `still_running_ms`
// has started something, and counts as opened.
class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(unsigned still_running_ms = 5000) : still_running_ms_(still_running_ms) {}
  void open_url(const std::string& url, Opened done) override;
  void open_path(const std::string& path, Opened done) override;

 private:
  unsigned still_running_ms_;
};

}  // namespace vyt::linux_platform
