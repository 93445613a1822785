#pragma once
// One call from the page: what it asks, who asks, and how it is answered.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace vyt {

struct Invocation {
  std::string command;          // as the page sent it, e.g. "plugin:fs|read_text_file" or "read_auth_file"
  nlohmann::json args;          // always an object (an absent argument object arrives as {})
  bool own_origin = false;      // the calling page is of the application's own origin
  std::string window_label;     // "main"
};

// Answers the page's promise. Exactly one of the two is called, exactly once, on the UI thread;
// an answer from another thread goes through TaskPool::post_to_ui first.
struct Reply {
  std::function<void(nlohmann::json)> resolve;
  std::function<void(std::string)> reject;
};

}  // namespace vyt
