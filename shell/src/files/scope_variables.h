#pragma once
// The values of the permission set's path variables on this machine.
#include "bridge/permissions.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vyt {

// Each folder as the system resolves it. A folder the user has not got adds nothing, and neither
// does a user folder that is the home folder itself (as the user-folder settings mark one turned
// off) or "/": either would open the whole home or disk for writing.
ScopeVariableValues scope_variables(Paths& paths, FileSystem& files);

}  // namespace vyt
