#include "plugins/app_plugin.h"

namespace vyt {

AppPlugin::AppPlugin(std::string version) {
  on("version", [version = std::move(version)](const Invocation&, const auto&, const Reply& reply) {
    reply.resolve(version);
  });
}

}  // namespace vyt
