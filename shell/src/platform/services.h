#pragma once
#include <functional>
#include <string>
// The platform services the commands and plug-ins run on, handed over together at start-up.
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/file_transfers.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/task_pool.h"
#include "platform/window_ops.h"

namespace vyt {

struct ShellServices {
  WindowOps& windows;
  FileSystem& files;  // also used from task-pool threads
  Dialogs& dialogs;
  Opener& opener;
  TaskPool& tasks;
  Paths& paths;  // also used from task-pool threads
  FileTransfers& transfers;  // task-pool threads only
  Clipboard& clipboard;
  // How the program was installed, as the release endpoint's {{bundle_type}} says it.
  std::string bundle_type = "bin";
  // Whether the desktop loads the entry file at a path (launch at login asks); not asked when empty.
  std::function<bool(const std::string& path)> entry_loads;
};

}  // namespace vyt
