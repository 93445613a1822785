#pragma once
// The program's own commands, called by bare name. The update commands are not built yet, so
// until then they are unknown names like any other.
#include "bridge/router.h"
#include "platform/services.h"

namespace vyt {

void register_own_commands(CommandRouter& router, ShellServices services);

}  // namespace vyt
