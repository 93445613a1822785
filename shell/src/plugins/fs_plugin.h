#pragma once
// "fs": the page's file operations. Each path must be absolute and inside the scope the permission
// set gives the call; the work runs on the task pool, the answer comes back on the UI thread.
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
