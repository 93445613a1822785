/*
 * Turns the JSON text a page posts into a PageCall, and that into the Invocation the router
 * judges; a malformed command or argument value comes back as a failure Result.
 */
#include "bridge/page_call.h"

namespace vyt {

Result<PageCall> read_page_call(std::string_view json) {
  using R = Result<PageCall>;
  // With exceptions off, unparsable text gives a discarded value, which is_object() rejects as
  // well.
  auto message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return R::failure("a page call is an object {cmd, args}");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return R::failure("a page call names its command in cmd");
  PageCall call{cmd->get<std::string>(), nlohmann::json::object(), {}};
  // An explicit null counts as absent: "args": null keeps the {} set above, while "args": [1]
  // fails.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return R::failure("the arguments of a page call are an object");
    call.args = std::move(*args);
  }
  if (auto key = message.find("key"); key != message.end() && key->is_string()) call.key = key->get<std::string>();
  return call;
}

Invocation page_invocation(PageCall call, bool own_origin_shown, const PageKeys& keys, std::string window_label) {
  const bool local = own_origin_shown && keys.admits(call.key);
  return Invocation{std::move(call.command), std::move(call.args), local, std::move(window_label)};
}

}  // namespace vyt
