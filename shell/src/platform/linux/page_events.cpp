/*
 * Builds the JavaScript statement that hands an event to the page. Both entry points assemble one
 * JSON object and pass it to script_for, which escapes it and guards the call, so a page without
 * the shell object skips it.
 */
#include "platform/linux/page_events.h"

namespace vyt::linux_platform {

namespace {

std::string script_for(const std::string& json) {
  std::string escaped;
  escaped.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (i + 2 < json.size() && json[i] == '\xE2' && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      escaped += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes.
      i += 2;
    } else {
      escaped += json[i];
    }
  }
  return "window.__VYT_SHELL__ && window.__VYT_SHELL__.dispatch(" + escaped + ");";
}

}  // namespace

std::string dispatch_script(const std::string& event, const nlohmann::json& payload) {
  const nlohmann::json message = {{"event", event}, {"payload", payload}};
  return script_for(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string dispatch_script_json_text(const std::string& event, const std::string& payload_json) {
  // Only the name is encoded here; payload_json goes in unparsed, so it must be one complete JSON
  // value.
  const std::string name = nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return script_for("{\"event\":" + name + ",\"payload\":" + payload_json + "}");
}

}  // namespace vyt::linux_platform
