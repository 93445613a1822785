/*
 * Checks on which thread, in which order and after which failures GlibTaskPool runs its work.
 * spawn puts a task on another thread, and post_to_ui queues a callback for the default main
 * context. No main loop runs here, so the test's own thread plays the UI thread by pumping that
 * context in run_ui_until; without the pumping no answer would be delivered.
 */
#include "platform/linux/task_pool.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using vyt::linux_platform::GlibTaskPool;

namespace {

// Runs the default main context, as the UI thread does, until `done` or 10 s.
void run_ui_until(const std::atomic<bool>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // FALSE makes the iteration return at once when nothing is ready, so the deadline is still
    // checked.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(GlibTaskPool, TasksRunOffTheUiThreadAndAnswerOnIt) {
  GlibTaskPool pool;
  const auto ui = std::this_thread::get_id();
  std::thread::id task_thread, answer_thread;
  std::atomic<bool> done{false};
  pool.spawn([&] {
    task_thread = std::this_thread::get_id();
    pool.post_to_ui([&] {
      answer_thread = std::this_thread::get_id();
      done = true;
    });
  });
  run_ui_until(done);
  ASSERT_TRUE(done);
  EXPECT_NE(task_thread, ui);
  EXPECT_EQ(answer_thread, ui);
}

TEST(GlibTaskPool, AnswersArriveInTheOrderTheyWerePosted) {
  GlibTaskPool pool;
  std::vector<int> seen;
  std::atomic<bool> done{false};
  pool.spawn([&] {
    // i is captured by value because the loop has moved on when the callback runs. seen needs no
    // lock: the pumping thread alone touches it.
    for (int i = 0; i < 50; ++i) pool.post_to_ui([&seen, i] { seen.push_back(i); });
    pool.post_to_ui([&] { done = true; });
  });
  run_ui_until(done);
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(GlibTaskPool, SlowTasksDoNotHoldUpOthersOrTheUiThread) {
  // Declared before the pool: its end waits for the slow task, which reads `release` until then.
  std::atomic<bool> release{false}, fast_done{false};
  GlibTaskPool pool;
  pool.spawn([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  pool.spawn([&] { pool.post_to_ui([&] { fast_done = true; }); });
  run_ui_until(fast_done);
  EXPECT_TRUE(fast_done);
  // The pool is destroyed first and waits for the slow task, which would spin forever without
  // this.
  release = true;
}

TEST(GlibTaskPool, AThrowingTaskOrAnswerLeavesThePoolWorking) {
  GlibTaskPool pool;
  std::atomic<bool> done{false};
  pool.spawn([] { throw std::runtime_error("task boom"); });
  pool.post_to_ui([] { throw std::runtime_error("answer boom"); });
  pool.spawn([&] { pool.post_to_ui([&] { done = true; }); });
  run_ui_until(done);
  EXPECT_TRUE(done);
}

}  // namespace
