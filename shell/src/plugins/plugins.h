#pragma once
// Registers every plug-in under the name the page's command keys use.
#include "bridge/router.h"
#include "context/app_context.h"
#include "platform/services.h"

namespace vyt {

void register_plugins(CommandRouter& router, const AppContext& context, ShellServices services);

}  // namespace vyt
