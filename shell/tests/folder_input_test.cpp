/*
 * Checks a one-shot mark, limited in time, that turns the next file chooser request into one for a
 * folder. arm() sets the mark at a given time, and take() tells whether it still holds at another
 * time and spends it. Most tests pass their own time points and so never wait. The last one arms
 * the mark through the router's command and takes it from the same request object.
 */
#include "files/folder_input.h"

#include <gtest/gtest.h>

#include "bridge/router.h"
#include "commands/own_commands.h"
#include "fakes.h"
#include "shipped_context.h"

namespace vyt {
namespace {

using Clock = FolderInputRequest::Clock;
using std::chrono::milliseconds;

struct TakeCase {
  const char* name;
  bool armed;
  milliseconds after;  // from the word to the file chooser request
  bool folder;
  friend void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }
};

class FolderInputTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(FolderInputTake, OneRequestWithinTheLifetimeIsForAFolder) {
  const TakeCase& c = GetParam();
  // An hour past the clock's zero point, so the case of -1 ms is still a time after zero.
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  FolderInputRequest request;
  if (c.armed) request.arm(t0);
  // The limit is inclusive: exactly kLifetime after the word still counts, one millisecond more
  // does not.
  EXPECT_EQ(request.take(t0 + c.after), c.folder);
  // Spent either way: the next request is a plain one.
  EXPECT_FALSE(request.take(t0 + c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderInputTake,
    ::testing::Values(TakeCase{"never_armed", false, milliseconds(0), false},
                      TakeCase{"at_once", true, milliseconds(0), true},
                      TakeCase{"a_moment_later", true, milliseconds(300), true},
                      TakeCase{"at_the_lifetime", true, FolderInputRequest::kLifetime, true},
                      TakeCase{"past_the_lifetime", true, FolderInputRequest::kLifetime + milliseconds(1), false},
                      // A clock that went back is no word for this request.
                      TakeCase{"before_the_word", true, milliseconds(-1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderInput, ArmingAgainRenewsTheWord) {
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  FolderInputRequest request;
  request.arm(t0);
  request.arm(t0 + std::chrono::seconds(4));
  // This is 8 s after the first word but only 4 s after the second, so the second must have
  // replaced the first.
  EXPECT_TRUE(request.take(t0 + std::chrono::seconds(8)));
}

TEST(FolderInput, TheCommandArmsTheNextRequest) {
  FolderInputRequest request;
  CommandRouter router(test::shipped_context().permissions);
  register_folder_input_command(router, request);
  test::Answer a;
  router.dispatch(test::local_call("prepare_folder_input", nlohmann::json::object()), test::capture(a));
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.value, nlohmann::json(nullptr));
  // Uses the real clock, so the command must have armed the request less than a lifetime ago.
  EXPECT_TRUE(request.take(Clock::now()));
  EXPECT_FALSE(request.take(Clock::now()));
}

}  // namespace
}  // namespace vyt
