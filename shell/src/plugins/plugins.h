#pragma once
// Registers every plug-in under the name the page's command keys use.
#include "bridge/router.h"
#include "context/app_context.h"
#include "files/saved_folders.h"
#include "files/write_grants.h"
#include "platform/services.h"

namespace vyt {

// `grants` and `saved_folders` are where the file choosers record the user's choices for the file
// commands; both must outlive the router.
void register_plugins(CommandRouter& router, const AppContext& context, ShellServices services, WriteGrants& grants,
                      SavedFolders& saved_folders);

}  // namespace vyt
