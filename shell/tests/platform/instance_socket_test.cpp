/*
 * Exercises the hand-over between a starting process and the running instance over real Unix
 * sockets in a temporary folder. The listener answers on the default GLib main context, which the
 * test thread has to run, while `hand_over` blocks until it is answered or its time is up. Senders
 * therefore live in another thread or process, and the test thread turns the loop until they
 * report the end, then joins them and reads their results. Raw sockets stand in for peers that are
 * silent, slow or dead.
 */
#include "platform/linux/instance_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "instance/handover.h"

namespace fs = std::filesystem;
using vyt::linux_platform::hand_over;
using vyt::linux_platform::HandOver;
using vyt::linux_platform::InstanceListener;
using vyt::linux_platform::ListenerLimits;

namespace {

// A folder per test keeps socket files apart. Its name is short because `sun_path` holds 108 bytes
// on Linux and the helpers copy the path into it without a length check.
class InstanceSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-sock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cn.zentravo.assistant.sock";
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }

  // Runs the main loop (where the listener answers) until `done` is true or 10 s have passed.
  void run_until(const std::atomic<bool>& done) {
    // A timeout is not reported here. The callers then join their thread, which may take as long
    // as the call inside it.
    run_until([&] { return done.load(); });
  }
  // `done` is asked once per round: it may consume what it looks at.
  bool run_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // The iteration does not block: `done` is often set by another thread that does not wake the
      // main context, so a blocking one could sleep past it. The short sleep keeps the idle loop
      // from spinning.
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Dispatches whatever is ready now, so that what has not happened after it will not happen by itself.
  static void run_pending() {
    // The call returns TRUE as long as it dispatched something, so the loop ends at the first idle
    // round.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // A raw client of the listener, connected but not (yet) saying anything.
  int connect_raw() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    // Succeeds as soon as the kernel has queued the connection, even before the listener accepts
    // it.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // What the listener did to a raw client so far: "open", "closed", or the bytes it answered.
  static std::string state_of(int fd) {
    char buf[16];
    // Reads without waiting and takes the bytes out: an answer is reported once, and the next call
    // says "open" or "closed". The end of the stream, in contrast, is reported again on every
    // call.
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    if (n == 0) return "closed";
    return errno == EAGAIN || errno == EWOULDBLOCK ? "open" : "error";
  }

  // A socket file that nobody listens on any more, as a crashed instance leaves it.
  void leave_stale_socket() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor leaves the file in place, since only an unlink removes it. Later
    // connections to it are refused.
    close(fd);
    ASSERT_TRUE(fs::is_socket(path_));
  }

  std::string dir_, path_;
};

// Covers both ways of having no instance: no socket file at all, and a file behind which nobody
// listens.
TEST_F(InstanceSocketTest, WithoutARunningInstanceNothingIsHandedOver) {
  EXPECT_EQ(hand_over(path_, "{}\n", 1000), HandOver::NoInstance);
  leave_stale_socket();
  EXPECT_EQ(hand_over(path_, "{}\n", 1000), HandOver::NoInstance);
}

TEST_F(InstanceSocketTest, AStaleSocketIsReplacedAndTheNewOneIsTheUsersAlone) {
  leave_stale_socket();
  // With an empty mask nothing is taken off the mode of new files, so the 0600 below must come
  // from the listener itself. The mask belongs to the whole process and is restored right after
  // the call.
  mode_t old_mask = umask(0);
  auto out = InstanceListener::listen(path_, [](const std::string&) {});
  umask(old_mask);
  ASSERT_TRUE(out.listener) << out.error;
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The sender's process may end once `hand_over` returns, so the answer must not come before the
// handler has run.
TEST_F(InstanceSocketTest, TheSenderEndsOnlyAfterTheRunningInstanceHandledTheLine) {
  auto out_line = std::make_shared<std::vector<std::string>>();
  std::atomic<bool> handled{false}, done{false};
  auto out = InstanceListener::listen(path_, [&](const std::string& line) {
    out_line->push_back(line);
    handled = true;
  });
  ASSERT_TRUE(out.listener) << out.error;

  // Non-ASCII text, a space and a semicolon check that the directory and arguments survive the
  // trip unsplit.
  const std::string line = vyt::encode_handover({"/home/用户/a b", {"/usr/bin/vyt-assistant", "--autostart", "x;y"}});
  HandOver result = HandOver::NoInstance;
  bool handled_before_return = false;
  std::thread second([&] {
    result = hand_over(path_, line, 5000);
    // Sampled in the sender's thread straight after the return; a later look could find a handler
    // that ran too late.
    handled_before_return = handled;
    done = true;
  });
  run_until(done);
  // `result` and `handled_before_return` are plain variables, so they are read after the join.
  second.join();
  EXPECT_EQ(result, HandOver::Delivered);
  EXPECT_TRUE(handled_before_return);
  ASSERT_EQ(out_line->size(), 1u);
  // The handler gets the line without its closing newline.
  EXPECT_EQ(out_line->front() + "\n", line);
  auto decoded = vyt::decode_handover(out_line->front());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().cwd, "/home/用户/a b");
  EXPECT_EQ(decoded.value().args, (std::vector<std::string>{"/usr/bin/vyt-assistant", "--autostart", "x;y"}));
}

TEST_F(InstanceSocketTest, EachStartFromAnotherProcessIsOneHandOver) {
  std::vector<std::string> lines;
  auto out = InstanceListener::listen(path_, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(out.listener) << out.error;

  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // `_exit` skips destructors and exit handlers. The child has a copy of the listener, whose
    // destructor would delete the socket file the parent still uses.
    if (pid == 0) _exit(hand_over(path_, "start " + std::to_string(i) + "\n", 5000) == HandOver::Delivered ? 0 : 3);
    children.push_back(pid);
  }
  std::atomic<bool> done{false};
  std::vector<int> codes;
  // `waitpid` blocks, so it has a thread of its own while the test thread answers the children.
  std::thread reaper([&] {
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    done = true;
  });
  run_until(done);
  reaper.join();
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
  // The children run in parallel and may arrive in any order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"start 0", "start 1", "start 2"}));
}

// All threads are held at a counter until the last one is up, so that their claims really compete.
// One must win, and each of the other three must reach it: none may fail or become a second
// listener.
TEST_F(InstanceSocketTest, OfStartsAtTheSameMomentOneListensAndTheOthersHandOverToIt) {
  constexpr int kStarts = 4;
  std::atomic<int> handed_over{0}, listening{0}, failed{0}, received{0}, ready{0};
  std::vector<std::unique_ptr<InstanceListener>> listeners(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&, i] {
      ++ready;
      while (ready < kStarts) std::this_thread::yield();
      auto claim = vyt::linux_platform::claim_instance(path_, "start\n", 5000, [&](const std::string&) { ++received; });
      switch (claim.kind) {
        case vyt::linux_platform::InstanceClaim::Kind::HandedOver: ++handed_over; break;
        case vyt::linux_platform::InstanceClaim::Kind::Listening: ++listening; break;
        case vyt::linux_platform::InstanceClaim::Kind::Failed: ++failed; break;
      }
      // Kept beyond the thread's end, because a listener destroyed here would take its socket away
      // from starts still handing over. Each thread writes its own slot of a vector that no longer
      // grows, so no lock is needed.
      listeners[i] = std::move(claim.listener);
    });
  }
  std::atomic<bool> done{false};
  // The test thread can't join the starts itself: those handing over wait for answers that it has
  // to give.
  std::thread joiner([&] {
    for (auto& t : starts) t.join();
    done = true;
  });
  run_until(done);  // the listening one answers here, on the main context
  joiner.join();
  EXPECT_EQ(listening, 1);
  EXPECT_EQ(handed_over, kStarts - 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(received, kStarts - 1);
  // The lock file beside the socket is still there after the claims, readable and writable by its
  // owner alone.
  EXPECT_EQ(fs::status(path_ + ".lock").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(InstanceSocketTest, ASecondListenerFindsTheLiveOneAndLeavesItAlone) {
  auto first = InstanceListener::listen(path_, [](const std::string&) {});
  ASSERT_TRUE(first.listener);
  auto second = InstanceListener::listen(path_, [](const std::string&) {});
  EXPECT_FALSE(second.listener);
  EXPECT_TRUE(second.live_peer);
  EXPECT_TRUE(fs::is_socket(path_));

  // A socket file at the path could also be a replaced one. A delivered line shows that the first
  // listener can still be reached through it.
  std::atomic<bool> done{false};
  HandOver result = HandOver::NoInstance;
  std::thread client([&] {
    result = hand_over(path_, "still there\n", 5000);
    done = true;
  });
  run_until(done);
  client.join();
  EXPECT_EQ(result, HandOver::Delivered);
}

TEST_F(InstanceSocketTest, ListeningEndsWithTheSocketFileButNotAnotherInstancesFile) {
  {
    auto out = InstanceListener::listen(path_, [](const std::string&) {});
    ASSERT_TRUE(out.listener);
  }
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(hand_over(path_, "x\n", 1000), HandOver::NoInstance);

  auto out = InstanceListener::listen(path_, [](const std::string&) {});
  ASSERT_TRUE(out.listener);
  // Someone else took the name meanwhile: it is theirs now.
  fs::remove(path_);
  // Same path, but a different file: the listener has to recognise its own socket and can't go by
  // the name when it cleans up.
  leave_stale_socket();
  out.listener.reset();
  EXPECT_TRUE(fs::is_socket(path_));
}

TEST_F(InstanceSocketTest, ALineTooLongToBeAHandOverIsDroppedUnhandled) {
  int handled = 0;
  auto out = InstanceListener::listen(path_, [&](const std::string&) { ++handled; });
  ASSERT_TRUE(out.listener);
  std::atomic<bool> done{false};
  HandOver result = HandOver::NoInstance;
  std::thread client([&] {
    // Ten characters over the limit, but with a proper newline, so the length is the sole reason
    // to drop it.
    result = hand_over(path_, std::string(vyt::kMaxHandoverLine + 10, 'x') + "\n", 5000);
    done = true;
  });
  run_until(done);
  client.join();
  EXPECT_EQ(result, HandOver::Delivered);  // the peer is alive, whatever it made of the line
  EXPECT_EQ(handled, 0);

  // The running instance still takes the next start.
  done = false;
  std::thread next([&] {
    result = hand_over(path_, vyt::encode_handover({"/", {"/usr/bin/vyt-assistant"}}), 5000);
    done = true;
  });
  run_until(done);
  next.join();
  // Counts over both lines: the long one added nothing, the valid one added one.
  EXPECT_EQ(handled, 1);
}

// Silence must not be taken for absence, or the new start would run as a second instance beside
// one that is merely busy.
TEST_F(InstanceSocketTest, AnInstanceThatNeverAnswersStillCountsAsRunning) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path_.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);  // accepts into its backlog, reads nothing
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(hand_over(path_, "hello\n", 300), HandOver::Delivered);
  // The sender waited for its 300 ms before giving up; the bound is a little lower to allow for
  // timer tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  close(fd);
}

TEST_F(InstanceSocketTest, APathTooLongForASocketIsRefused) {
  // 5 + 200 + 5 = 210 characters, well over the 108 bytes of `sun_path`.
  const std::string long_path = "/tmp/" + std::string(200, 'x') + ".sock";
  auto out = InstanceListener::listen(long_path, [](const std::string&) {});
  EXPECT_FALSE(out.listener);
  EXPECT_FALSE(out.live_peer);
  // 36 is ENAMETOOLONG on Linux. The path has to be refused, since a shortened one would name a
  // different socket.
  EXPECT_NE(out.error.find("os error 36"), std::string::npos) << out.error;
  EXPECT_EQ(hand_over(long_path, "x\n", 100), HandOver::NoInstance);
}

// A local process that connects and then says nothing (or never ends its line) must not hold a
// descriptor of the running instance for ever.
TEST_F(InstanceSocketTest, AConnectionWithoutACompleteLineInTimeIsClosed) {
  int handled = 0;
  // The limits are the time a connection has for its line, here 150 ms, and the number of
  // connections held at once.
  auto out = InstanceListener::listen(path_, [&](const std::string&) { ++handled; },
                                      ListenerLimits{std::chrono::milliseconds(150), 16});
  ASSERT_TRUE(out.listener) << out.error;
  const auto started = std::chrono::steady_clock::now();
  const int silent = connect_raw();
  const int partial = connect_raw();
  // Seven bytes without a newline: having sent something does not buy a connection more time.
  // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
  // run.
  ASSERT_EQ(send(partial, "{\"cwd\":", 7, MSG_NOSIGNAL), 7);

  EXPECT_TRUE(run_until([&] { return state_of(silent) == "closed" && state_of(partial) == "closed"; }))
      << state_of(silent) << " " << state_of(partial);
  // The clock started before the connections were made, so a shorter time would mean that the
  // listener closed them too early.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  EXPECT_EQ(handled, 0);
  close(silent);
  close(partial);

  // A start that says its line in time is still handed over.
  std::atomic<bool> done{false};
  HandOver result = HandOver::NoInstance;
  std::thread next([&] {
    result = hand_over(path_, "start\n", 5000);
    done = true;
  });
  run_until(done);
  next.join();
  EXPECT_EQ(result, HandOver::Delivered);
  EXPECT_EQ(handled, 1);
}

TEST_F(InstanceSocketTest, ItHoldsNoMoreConnectionsThanItsLimit) {
  std::vector<std::string> lines;
  // The 60 s are far longer than `run_until` waits, so no place becomes free by expiry and the
  // limit of two alone is tested.
  auto out = InstanceListener::listen(path_, [&](const std::string& line) { lines.push_back(line); },
                                      ListenerLimits{std::chrono::seconds(60), 2});
  ASSERT_TRUE(out.listener) << out.error;
  InstanceListener& listener = *out.listener;
  const int first = connect_raw();
  const int second = connect_raw();
  const int third = connect_raw();
  ASSERT_EQ(send(third, "third\n", 6, MSG_NOSIGNAL), 6);

  std::size_t most = 0;
  ASSERT_TRUE(run_until([&] {
    // The highest count is taken in every round, so that a brief excess is noticed as well as a
    // lasting one.
    most = std::max(most, listener.open_connections());
    return listener.open_connections() == 2;
  }));
  // Gives the listener the chance to accept the third connection, if it were going to, before the
  // count is judged.
  run_pending();
  most = std::max(most, listener.open_connections());
  EXPECT_EQ(most, 2u);
  EXPECT_TRUE(lines.empty());  // the third waits, unread, until a place is free
  EXPECT_EQ(state_of(third), "open");

  // Frees a place. The third client's line has been waiting in the socket buffer and can now be
  // read and answered.
  close(first);
  EXPECT_TRUE(run_until([&] {
    most = std::max(most, listener.open_connections());
    // True once only, as `state_of` takes the answer out of the socket; the wait ends in that same
    // round.
    return state_of(third) == "ok\n";
  }));
  EXPECT_EQ(lines, std::vector<std::string>{"third"});
  EXPECT_EQ(most, 2u);
  EXPECT_EQ(state_of(second), "open");
  close(second);
  close(third);
  // Connections that were answered or that their clients closed must all give their places back.
  EXPECT_TRUE(run_until([&] { return listener.open_connections() == 0; }));
}

}  // namespace
