#pragma once
#include <functional>

namespace vyt {

// Asynchronous commands run on worker threads; their answers hop back to the UI thread.
class TaskPool {
 public:
  virtual ~TaskPool() = default;
  virtual void spawn(std::function<void()> task) = 0;
  virtual void post_to_ui(std::function<void()> fn) = 0;
};

}  // namespace vyt
