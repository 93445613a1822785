#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vyt {

// Delivers an event to the page's listen() handlers (see docs/bridge.md).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace vyt
