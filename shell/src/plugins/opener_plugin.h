#pragma once
// "opener": addresses and files handed to the system's default handlers, within the opener's scope.
// An address with blanks or control characters, or a mailto: address naming an attachment, is not
// opened; a path is judged and opened in its resolved form (FileSystem::resolve).
#include "bridge/permissions.h"
#include "plugins/plugin_table.h"
#include "platform/file_system.h"
#include "platform/opener.h"

namespace vyt {

class OpenerPlugin : public TablePlugin {
 public:
  OpenerPlugin(const PermissionSet& permissions, Opener& opener, FileSystem& files);
};

}  // namespace vyt
