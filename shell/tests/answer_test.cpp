/*
 * Checks that `answer_later` runs its body as a worker task but delivers the outcome, a value or a
 * thrown exception, through the UI queue. The tests run the fake pool's queues by hand, so they
 * can look at the reply between the two steps.
 */
#include "bridge/answer.h"

#include <new>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"

namespace vyt {
namespace {

using test::FakeTaskPool;

TEST(AnswerLater, ABodyThatThrowsIsAnsweredOnTheUiThread) {
  FakeTaskPool tasks;
  std::optional<std::string> rejected;
  bool resolved = false;
  answer_later(tasks, Reply{[&](nlohmann::json) { resolved = true; }, [&](std::string t) { rejected = t; }},
               []() -> JsonResult { throw std::bad_alloc(); });

  ASSERT_EQ(tasks.workers.size(), 1u);
  tasks.workers.front()();
  // The finished job is removed by hand, so `run_all` cannot run it a second time.
  tasks.workers.pop_front();
  // Nothing answers the page from the worker: the reply waits for the UI thread.
  EXPECT_FALSE(rejected.has_value());
  ASSERT_EQ(tasks.ui.size(), 1u);
  tasks.run_all();
  EXPECT_FALSE(resolved);
  EXPECT_EQ(rejected, std::bad_alloc().what());
}

TEST(AnswerLater, AnOutcomeIsAnsweredOnTheUiThread) {
  FakeTaskPool tasks;
  std::optional<nlohmann::json> value;
  // The value is captured as an optional, so "not answered yet" differs from any answer.
  answer_later(tasks, Reply{[&](nlohmann::json v) { value = v; }, [](std::string) {}},
               []() -> JsonResult { return nlohmann::json(42); });
  tasks.workers.front()();
  tasks.workers.pop_front();
  EXPECT_FALSE(value.has_value());
  tasks.run_all();
  EXPECT_EQ(value, nlohmann::json(42));
}

}  // namespace
}  // namespace vyt
