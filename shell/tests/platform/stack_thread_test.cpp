/*
 * Runs callables through run_on_stack and checks the thread they get: its stack size, its name,
 * and how an exception or a failed start is reported. The bodies write to locals captured by
 * reference and the tests read these right after the call without a lock, which holds only because
 * the call waits for the body to end.
 */
#include "platform/linux/stack_thread.h"

#include <pthread.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using vyt::linux_platform::kContextStackBytes;
using vyt::linux_platform::run_on_stack;

namespace {

TEST(RunOnStack, TheBodyRunsOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  const auto caller = std::this_thread::get_id();
  std::thread::id body_thread;
  std::size_t stack = 0;
  // A Linux thread name holds at most 15 characters and a terminating null, so 16 bytes take any
  // name.
  char name[16] = {};
  auto outcome = run_on_stack(kContextStackBytes, "vyt-context", [&] {
    body_thread = std::this_thread::get_id();
    pthread_attr_t attr;
    // A failing ASSERT leaves only the lambda; the checks after the call still run and then find
    // stack at 0.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  EXPECT_EQ(kContextStackBytes, 8u * 1024 * 1024);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.panic);
  EXPECT_NE(body_thread, caller);
  EXPECT_GE(stack, kContextStackBytes);
  EXPECT_STREQ(name, "vyt-context");
}

// Deep enough to overflow a default 8 MiB main stack only barely, but fine with the full 8 MiB
// of its own: half of it in frames.
int deep(int n) {
  // volatile keeps the array, and with it about 1 KiB of stack per call, from being optimised
  // away.
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  return n == 0 ? frame[0] : deep(n - 1) + (frame[0] & 1);
}

TEST(RunOnStack, TheCallerWaitsForTheBodyAndSeesItsWork) {
  int result = -1;
  auto outcome = run_on_stack(kContextStackBytes, "vyt-context", [&] { result = deep(4000); });
  EXPECT_TRUE(outcome.started);
  // Each odd n adds 1 through its lowest bit, and 1 to 4000 holds 2000 odd numbers; n = 0 adds
  // nothing.
  EXPECT_EQ(result, 2000);
}

TEST(RunOnStack, AnExceptionFromTheBodyComesBackAsItsText) {
  struct Case {
    std::function<void()> body;
    const char* text;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("context broken"); }, "context broken"},
      {[] { throw 42; }, "unknown exception"},
  };
  for (const auto& c : cases) {
    auto outcome = run_on_stack(kContextStackBytes, nullptr, c.body);
    EXPECT_TRUE(outcome.started);
    ASSERT_TRUE(outcome.panic);
    EXPECT_EQ(*outcome.panic, c.text);
  }
}

TEST(RunOnStack, AStackThatCannotBeHadMeansNoThreadAndNoBody) {
  bool ran = false;
  // Half the range of size_t is more than the address space can map, so creating the thread fails.
  auto outcome = run_on_stack(std::numeric_limits<std::size_t>::max() / 2, "vyt-context", [&] { ran = true; });
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(ran);
}

}  // namespace
