/*
 * Answers two commands with strings fixed at construction; each handler owns its copy, so no call
 * depends on outside state.
 */
#include "plugins/app_plugin.h"

namespace vyt {

AppPlugin::AppPlugin(std::string version, std::string bundle_type) {
  on("version", [version = std::move(version)](const Invocation&, const auto&, const Reply& reply) {
    reply.resolve(version);
  });
  on("bundle_type", [bundle_type = std::move(bundle_type)](const Invocation&, const auto&, const Reply& reply) {
    reply.resolve(bundle_type);
  });
}

}  // namespace vyt
