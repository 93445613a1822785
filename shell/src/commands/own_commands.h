#pragma once
// The program's own commands, called by bare name (the update commands: update_commands.h).
#include "bridge/router.h"
#include "files/folder_input.h"
#include "platform/services.h"

namespace vyt {

void register_own_commands(CommandRouter& router, ShellServices services);
// `prepare_folder_input`: the next file chooser request picks a folder (`request` outlives the router).
void register_folder_input_command(CommandRouter& router, FolderInputRequest& request);

}  // namespace vyt
