#pragma once
// "fs": the page's file operations. Each path must be absolute and free of control characters; it
// is resolved as the system would (links followed, ".." taken after them), must lie in the scope the
// permission set gives the call in that form, and the command acts on that resolved path. Writes
// (write_file, write_text_file, open, mkdir, remove) are also admitted where the user chose the
// place (WriteGrants), never in the shell's own folder. The work runs on the task pool, the answer
// comes back on the UI thread. Contents of files travel through transfer addresses of `origin`.
#include <string>

#include "bridge/permissions.h"
#include "files/write_grants.h"
#include "plugins/plugin_table.h"
#include "platform/file_system.h"
#include "platform/file_transfers.h"
#include "platform/task_pool.h"

namespace vyt {

class FsPlugin : public TablePlugin {
 public:
  FsPlugin(const PermissionSet& permissions, FileSystem& files, TaskPool& tasks, const WriteGrants& grants,
           FileTransfers& transfers, std::string origin);
};

}  // namespace vyt
