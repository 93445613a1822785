#include "plugins/dialog_plugin.h"

#include "bridge/args.h"

namespace vyt {
namespace {

MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::Warning;
  if (kind == "error") return MessageKind::Error;
  return MessageKind::Info;
}

}  // namespace

DialogPlugin::DialogPlugin(Dialogs& dialogs, std::string default_title) {
  // An alert does not wait for the box: the answer goes out as soon as it is open.
  on("message", [&dialogs, default_title](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto text = args.string("message");
    if (!text) return reply.reject(text.error());
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    const auto kind = args.optional_string("kind");
    if (!kind) return reply.reject(kind.error());
    dialogs.message(title.value().value_or(default_title), text.value(), message_kind(kind.value()), [] {});
    reply.resolve(nullptr);
  });
  on("confirm", [&dialogs, default_title](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto text = args.string("message");
    if (!text) return reply.reject(text.error());
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    dialogs.confirm(title.value().value_or(default_title), text.value(), kConfirmOkLabel, kConfirmCancelLabel,
                    [reply](bool answer) { reply.resolve(answer); });
  });
}

}  // namespace vyt
