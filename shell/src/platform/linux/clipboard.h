#pragma once
#include "platform/clipboard.h"

namespace vyt::linux_platform {

// GTK's clipboard (the CLIPBOARD selection): asks which targets it holds, then the contents of
// the first copied-files target that names files of this machine.
class GtkClipboardFiles final : public Clipboard {
 public:
  void read_copied_files(FilesDone done) override;
};

}  // namespace vyt::linux_platform
