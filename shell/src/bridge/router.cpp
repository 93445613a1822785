/*
 * Takes each page call through the permission decision, then to the command handler or plug-in
 * registered for it. The permission set is held by reference and must outlive the router.
 */
#include "bridge/router.h"

namespace vyt {

std::string not_found_text(const std::string& key) { return "Command " + key + " not found"; }

void CommandRouter::add_command(std::string name, CommandHandler handler) {
  // Registering a name again replaces the earlier handler.
  commands_[std::move(name)] = std::move(handler);
}

void CommandRouter::add_plugin(std::string name, std::unique_ptr<Plugin> plugin) {
  plugins_[std::move(name)] = std::move(plugin);
}

void CommandRouter::dispatch(const Invocation& call, const Reply& reply) const {
  const Decision decision = permissions_.decide(call);
  switch (decision.route) {
    case Decision::Route::Refused:
      reply.reject(decision.refusal);
      return;
    case Decision::Route::OwnCommand: {
      // Whole, case-sensitive names: "Show_main_window" or "read_auth_file " are other commands.
      const auto it = commands_.find(call.command);
      if (it == commands_.end()) {
        reply.reject(not_found_text(call.command));
      } else {
        it->second(call, reply);
      }
      return;
    }
    case Decision::Route::Plugin: {
      const auto it = plugins_.find(plugin_name(call.command));
      // False from handle() means the reply is unused, so rejecting here answers only once. The
      // matched vector belongs to this call's decision; a plug-in answering later must copy it.
      if (it == plugins_.end() || !it->second->handle(call, decision.matched, reply)) {
        reply.reject(not_found_text(call.command));
      }
      return;
    }
  }
}

}  // namespace vyt
