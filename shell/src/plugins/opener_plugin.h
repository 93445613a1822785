#pragma once
// "opener": addresses and files handed to the system's default handlers, within the opener's scope.
#include "bridge/permissions.h"
#include "plugins/plugin_table.h"
#include "platform/opener.h"

namespace vyt {

class OpenerPlugin : public TablePlugin {
 public:
  OpenerPlugin(const PermissionSet& permissions, Opener& opener);
};

}  // namespace vyt
