// Request bodies pumped into write handles: read in pieces on the main loop, written on workers.
#include "platform/linux/write_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>

#include "platform/linux/task_pool.h"

namespace fs = std::filesystem;
using vyt::Status;
using vyt::WriteOptions;
using vyt::linux_platform::GObjectPtr;
using vyt::linux_platform::PosixFileTransfers;
using vyt::linux_platform::WriteRequests;

namespace {

// Holds what one pump needs: the transfers that own the write handles, the pool for the writing
// and the requests that tie them together. The order of the members matters, since requests_ is
// built from the two before it and is destroyed before them.
class WriteRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-requests-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A body that arrives as the given parts.
  static GObjectPtr<GInputStream> body(const std::vector<std::string>& parts) {
    // Each part is copied with g_memdup2 because the stream frees its chunks with g_free and may
    // outlive the vector. adopt takes over the one reference that the constructor returned.
    GInputStream* stream = g_memory_input_stream_new();
    for (const std::string& p : parts) {
      g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), g_memdup2(p.data(), p.size()),
                                     static_cast<gssize>(p.size()), g_free);
    }
    return GObjectPtr<GInputStream>::adopt(stream);
  }

  // Runs the main context, as the UI thread does, until `done` or 20 s.
  template <class Pred>
  static void run_until(Pred done) {
    // Running out of time is not reported here; the caller has to check its condition again
    // afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_;
  PosixFileTransfers transfers_{PosixFileTransfers::Settings{}};
  vyt::linux_platform::GlibTaskPool tasks_;
  WriteRequests requests_{transfers_, tasks_};
};

TEST_F(WriteRequestsTest, ABodyLargerThanAPieceIsWrittenWholeAndInOrder) {
  const auto opened = transfers_.open_write(root_ + "/out.bin", WriteOptions{.create = true}, {});
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Parts of odd sizes around the piece size, so pieces do not line up with them.
  std::vector<std::string> parts;
  std::string expected;
  for (int i = 0; i < 7; ++i) {
    // The seven parts add up to three and a half pieces and 12345 * 21 = 259245 bytes, so the
    // first body needs at least four pieces.
    std::string part(WriteRequests::kPieceBytes / 2 + 12345 * i, '\0');
    // Within a part the bytes repeat only every 256, and each part starts at another value, so
    // lost, doubled or swapped data shows in the comparison.
    for (std::size_t j = 0; j < part.size(); ++j) part[j] = static_cast<char>((i * 131 + j * 7) & 0xFF);
    expected += part;
    parts.push_back(std::move(part));
  }
  std::string second = "and then the second request";
  expected += second;

  std::vector<std::string> finished;
  // The three requests go to one handle without waiting in between. They must finish in the order
  // they were submitted, or the second text would land amid the first.
  requests_.submit(opened.value().token, body(parts), [&](Status s) { finished.push_back(s ? "first" : s.error()); });
  requests_.submit(opened.value().token, body({second}), [&](Status s) { finished.push_back(s ? "second" : s.error()); });
  // A null stream stands for a request without a body: it succeeds and adds nothing to the file.
  requests_.submit(opened.value().token, GObjectPtr<GInputStream>(), [&](Status s) { finished.push_back(s ? "empty" : s.error()); });
  run_until([&] { return finished.size() == 3; });
  EXPECT_EQ(finished, (std::vector<std::string>{"first", "second", "empty"}));
  // A handle has two names: requests find it by its token, while closing takes its rid. false
  // keeps the file, true discards it.
  ASSERT_TRUE(transfers_.close_write(opened.value().rid, false).ok());
  EXPECT_EQ(read(root_ + "/out.bin"), expected);
}

TEST_F(WriteRequestsTest, HandlesAreWrittenSideBySide) {
  const auto a = transfers_.open_write(root_ + "/a.txt", WriteOptions{.create = true}, {});
  const auto b = transfers_.open_write(root_ + "/b.txt", WriteOptions{.create = true}, {});
  ASSERT_TRUE(a.ok() && b.ok());
  int done = 0;
  const std::string big(3 * WriteRequests::kPieceBytes + 5, 'a');
  // A success counts 1 and a failure 100, so a sum of exactly 2 means that both succeeded, while a
  // failure also ends the wait at once.
  requests_.submit(a.value().token, body({big}), [&](Status s) { done += s ? 1 : 100; });
  requests_.submit(b.value().token, body({"bee"}), [&](Status s) { done += s ? 1 : 100; });
  run_until([&] { return done >= 2; });
  EXPECT_EQ(done, 2);
  ASSERT_TRUE(transfers_.close_write(a.value().rid, false).ok());
  ASSERT_TRUE(transfers_.close_write(b.value().rid, false).ok());
  EXPECT_EQ(read(root_ + "/a.txt"), big);
  EXPECT_EQ(read(root_ + "/b.txt"), "bee");
}

TEST_F(WriteRequestsTest, FailuresReachTheRequestWithTheirText) {
  // A handle that went meanwhile (the page reloaded, say).
  const auto gone = transfers_.open_write(root_ + "/gone.txt", WriteOptions{.create = true}, {});
  ASSERT_TRUE(gone.ok());
  // Ends the handle and removes its file while the test still holds the token. The refusal must
  // then arrive through the callback, as any other outcome does.
  transfers_.discard_all();
  std::optional<Status> outcome;
  requests_.submit(gone.value().token, body({"late"}), [&](Status s) { outcome = s; });
  run_until([&] { return outcome.has_value(); });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "the file is no longer open for writing");
  EXPECT_FALSE(fs::exists(root_ + "/gone.txt"));

  // A body that cannot be read to its end.
  const auto opened = transfers_.open_write(root_ + "/kept.txt", WriteOptions{.create = true}, {});
  ASSERT_TRUE(opened.ok());
  // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a body
  // that breaks without a special stream class.
  const int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // TRUE hands the descriptor to the stream, which closes it; closing it here as well would be a
  // second close.
  auto unreadable = GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(dir, TRUE));
  outcome.reset();
  requests_.submit(opened.value().token, std::move(unreadable), [&](Status s) { outcome = s; });
  run_until([&] { return outcome.has_value(); });
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  EXPECT_NE(outcome->error().find("Is a directory"), std::string::npos) << outcome->error();
  // The failed body did not end the handle: its rid still works and the page can discard the file.
  EXPECT_TRUE(transfers_.close_write(opened.value().rid, true).ok());
}

}  // namespace
