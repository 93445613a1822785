#pragma once
// The program's own commands, called by bare name (the update commands: update_commands.h).
#include "bridge/router.h"
#include "platform/services.h"

namespace vyt {

void register_own_commands(CommandRouter& router, ShellServices services);

}  // namespace vyt
