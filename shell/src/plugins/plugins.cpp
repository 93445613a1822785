/*
 * Builds the plug-ins from the shell's services and hands their ownership to the router, which
 * finds them by the names given here. Handlers keep references to what they are given, the
 * opener's to context.permissions for one, so `context` has to live as long as the router does.
 */
#include "plugins/plugins.h"

#include "plugins/app_plugin.h"
#include "plugins/autostart_plugin.h"
#include "plugins/dialog_plugin.h"
#include "plugins/fs_plugin.h"
#include "plugins/opener_plugin.h"
#include "plugins/path_plugin.h"
#include "plugins/share_plugin.h"
#include "plugins/window_plugin.h"

namespace vyt {

void register_plugins(CommandRouter& router, const AppContext& context, ShellServices s, WriteGrants& grants,
                      SavedFolders& saved_folders) {
  router.add_plugin("path", std::make_unique<PathPlugin>(s.paths));
  router.add_plugin("fs", std::make_unique<FsPlugin>(context.permissions, s.files, s.tasks, grants, s.transfers,
                                                     context.config.origin));
  // Takes the same `grants` object as "fs" above: a place the user picks in a dialog can admit a
  // later write only if both share it.
  router.add_plugin("dialog", std::make_unique<DialogPlugin>(
                                  DialogPluginServices{s.dialogs, s.paths, s.files, s.tasks, grants, saved_folders},
                                  context.config.product_name));
  router.add_plugin("opener", std::make_unique<OpenerPlugin>(context.permissions, s.opener, s.files));
  router.add_plugin("autostart", std::make_unique<AutostartPlugin>(context.config, s.paths, s.files, s.entry_loads));
  router.add_plugin("share", std::make_unique<SharePlugin>());
  router.add_plugin("app", std::make_unique<AppPlugin>(context.config.version, s.bundle_type));
  router.add_plugin("window", std::make_unique<WindowPlugin>(s.windows));
}

}  // namespace vyt
