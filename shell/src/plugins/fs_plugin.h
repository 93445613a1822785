#pragma once
// "fs": the page's file operations. Each path must be absolute and free of control characters; it
// is resolved as the system would (links followed, ".." taken after them), must lie in the scope the
// permission set gives the call in that form, and the command acts on that resolved path. The work
// runs on the task pool, the answer comes back on the UI thread.
#include "bridge/permissions.h"
#include "plugins/plugin_table.h"
#include "platform/file_system.h"
#include "platform/task_pool.h"

namespace vyt {

class FsPlugin : public TablePlugin {
 public:
  FsPlugin(const PermissionSet& permissions, FileSystem& files, TaskPool& tasks);
};

}  // namespace vyt
