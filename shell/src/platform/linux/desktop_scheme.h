#pragma once
// The desktop's light or dark style as the desktop portal tells it (org.freedesktop.appearance
// color-scheme), which GTK 3 does not read: it is put into GTK's prefer-dark setting, which the
// web view's prefers-color-scheme follows. A `-dark` theme and GTK_THEME keep working beside it.
#include <memory>

namespace vyt::linux_platform {

class DesktopScheme {
 public:
  virtual ~DesktopScheme() = default;
  // Reads the scheme once the session bus answers and follows its changes while the object lives.
  // Without a session bus or a portal nothing changes.
  static std::unique_ptr<DesktopScheme> follow();
};

}  // namespace vyt::linux_platform
