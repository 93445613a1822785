/*
 * Answers is_fullscreen from `windows`, held by reference and so needed for the plug-in's whole
 * life; a failed query becomes a rejection.
 */
#include "plugins/window_plugin.h"

#include "commands/main_window.h"

namespace vyt {

WindowPlugin::WindowPlugin(WindowOps& windows) {
  on("is_fullscreen", [&windows](const Invocation&, const auto&, const Reply& reply) {
    const auto fullscreen = windows.is_fullscreen(kMainWindow);
    if (!fullscreen) return reply.reject(fullscreen.error());
    reply.resolve(fullscreen.value());
  });
}

}  // namespace vyt
