#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vyt {

// Delivers an event to the page's listen() handlers (see docs/bridge.md).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // `payload_json` is JSON text made by our own writer, delivered as written: a message whose key
  // order matters (a progress channel's) keeps it. A sink that shows no page may read it as a value.
  virtual void emit_json_text(const std::string& event, const std::string& payload_json) {
    emit(event, nlohmann::json::parse(payload_json));
  }
};

}  // namespace vyt
