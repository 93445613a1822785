#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vyt::linux_platform {

constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

struct StackThreadOutcome {
  bool started = false;              // false: the thread could not be created, the body never ran
  std::optional<std::string> panic;  // the body ended by an exception: its text
};

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it. The calling thread
// does nothing else meanwhile.
StackThreadOutcome run_on_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body);

}  // namespace vyt::linux_platform
