#include "plugins/opener_plugin.h"

#include "bridge/answer.h"
#include "bridge/args.h"

namespace vyt {
namespace {

JsonResult done(const Status& s) {
  if (!s) return JsonResult::failure(s.error());
  return nlohmann::json(nullptr);
}

}  // namespace

OpenerPlugin::OpenerPlugin(const PermissionSet& permissions, Opener& opener) {
  on("open_url", [&permissions, &opener](const Invocation& call, const auto& matched, const Reply& reply) {
    const auto url = Args(call).string("url");
    if (!url) return reply.reject(url.error());
    if (!permissions.url_in_scope("opener", matched, url.value())) {
      return reply.reject("Not allowed to open url " + url.value());
    }
    answer(reply, done(opener.open_url(url.value())));
  });
  on("open_path", [&permissions, &opener](const Invocation& call, const auto& matched, const Reply& reply) {
    const auto path = Args(call).string("path");
    if (!path) return reply.reject(path.error());
    // Only a file path: an address given here would reach the system opener past open_url's list.
    if (path.value().empty() || path.value().front() != '/') {
      return reply.reject("path must be absolute: " + path.value());
    }
    if (!permissions.path_in_scope("opener", matched, path.value())) {
      return reply.reject("Not allowed to open path " + path.value());
    }
    answer(reply, done(opener.open_path(path.value())));
  });
}

}  // namespace vyt
