#pragma once
// Turning a command body's outcome into the page's answer.
#include <exception>
#include <functional>
#include <memory>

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

// A body that throws (out of memory on a huge file, say) still answers the page.
inline JsonResult run_body(const std::function<JsonResult()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return JsonResult::failure(e.what());
  } catch (...) {
    return JsonResult::failure("the command failed");
  }
}

// Runs `body` on the task pool and answers from the UI thread; the caller returns at once. The
// reply is always handed back to the UI thread, where alone it may be answered and released.
inline void answer_later(TaskPool& tasks, Reply reply, std::function<JsonResult()> body) {
  tasks.spawn([&tasks, reply = std::move(reply), body = std::move(body)]() mutable {
    auto outcome = std::make_shared<JsonResult>(run_body(body));
    tasks.post_to_ui([reply = std::move(reply), outcome] { answer(reply, std::move(*outcome)); });
  });
}

}  // namespace vyt
