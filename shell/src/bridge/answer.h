#pragma once
// Turning a command body's outcome into the page's answer.
#include <functional>

#include <nlohmann/json.hpp>

#include "bridge/invocation.h"
#include "core/result.h"
#include "platform/task_pool.h"

namespace vyt {

using JsonResult = Result<nlohmann::json>;

inline void answer(const Reply& reply, JsonResult outcome) {
  if (outcome) {
    reply.resolve(std::move(outcome).value());
  } else {
    reply.reject(outcome.error());
  }
}

// Runs `body` on the task pool and answers from the UI thread; the caller returns at once.
inline void answer_later(TaskPool& tasks, Reply reply, std::function<JsonResult()> body) {
  tasks.spawn([&tasks, reply = std::move(reply), body = std::move(body)]() mutable {
    auto outcome = std::make_shared<JsonResult>(body());
    tasks.post_to_ui([reply = std::move(reply), outcome] { answer(reply, std::move(*outcome)); });
  });
}

}  // namespace vyt
