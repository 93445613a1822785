/*
 * Answers can_share with false and rejects every share call with the same fixed text.
 */
#include "plugins/share_plugin.h"

namespace vyt {

SharePlugin::SharePlugin() {
  on("can_share", [](const Invocation&, const auto&, const Reply& reply) { reply.resolve(false); });
  on("share", [](const Invocation&, const auto&, const Reply& reply) { reply.reject(kNoShareSheet); });
}

}  // namespace vyt
