// Installing an update over a program file, in a temporary folder standing in for the program's.
#include "platform/linux/program_installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../signing.h"
#include "updater/install_package.h"
#include "updater/install_texts.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using vyt::linux_platform::ExecutableReplacer;
using vyt::updater::kReadOnlyInstallText;
using vyt::updater::map_install_failure;

// Read in blocks, up to `at_most` bytes: a byte at a time through a stream iterator took seconds
// for the test program under the sanitizers.
Bytes read_bytes(const std::string& path, std::size_t at_most = std::numeric_limits<std::size_t>::max()) {
  // A last short read sets the stream's fail state and ends the loop, and gcount still gives the
  // bytes it delivered. With at_most 16,384 the first read asks for just that many and the size
  // check stops the loop. A file that cannot be opened gives an empty result.
  std::ifstream in(path, std::ios::binary);
  Bytes b;
  char block[1 << 16];
  while (in && b.size() < at_most) {
    in.read(block, static_cast<std::streamsize>(std::min(sizeof block, at_most - b.size())));
    b.insert(b.end(), block, block + in.gcount());
  }
  return b;
}

void write_bytes(const std::string& path, const Bytes& bytes) {
  // The stream is a temporary, so the file is flushed and closed before the function returns.
  // Earlier content is truncated.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Waits for a condition with a generous deadline.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    // The condition is tested before the clock, so one that already holds returns true without
    // sleeping.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Gives each test a program file in a folder of its own and keeps the lock in a second folder. A
// listing of the program's folder therefore shows just the program and whatever an install left
// beside it.
class ProgramInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-install-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Links in the temporary path are resolved once, so the paths in expected messages and the
    // ones on disk have one spelling.
    root_ = fs::canonical(tmpl).string();
    // mkdtemp makes the folder with mode 0700. The child that runs as another user must be able to
    // pass through it to reach the program.
    fs::permissions(root_, fs::perms(0755));
    folder_ = root_ + "/app";
    locks_ = root_ + "/locks";
    fs::create_directory(folder_);
    fs::create_directory(locks_);
    program_ = folder_ + "/vyt-assistant";
    write_bytes(program_, old_);
    fs::permissions(program_, fs::perms(0755));
  }
  void TearDown() override {
    // A test may leave the folder at 0555, and without write permission an ordinary user could not
    // remove the entries in it.
    fs::permissions(folder_, fs::perms(0755));
    fs::remove_all(root_);
  }

  // Builds a fresh object on every call, so two installs in a test share no state in memory and
  // meet only through the lock file and the program's folder.
  ExecutableReplacer replacer() const { return ExecutableReplacer(program_, locks_ + "/update.lock"); }
  std::set<std::string> folder_names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.insert(e.path().filename().string());
    return names;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Drops the file type bits and keeps the permission, set-id and sticky bits, so the result
    // compares directly with 0755.
    return st.st_mode & 07777;
  }

  std::string root_, folder_, locks_, program_;
  const Bytes old_ = text_bytes("the running program");
};

TEST_F(ProgramInstallerTest, RenamesAWholeExecutableCopyOverTheProgram) {
  const Bytes update(300'000, 0x5a);
  // A descriptor of the running program keeps seeing the old file: it is replaced, not rewritten.
  const int running = open(program_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  const mode_t old_mask = umask(077);  // the mode must not depend on the user's mask
  const auto result = replacer().replace_program(update);
  // The mask belongs to the whole process. It is put back before the first assertion, which could
  // leave the test early.
  umask(old_mask);
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_EQ(read_bytes(program_), update);
  // Under the mask 077 a file created with 0755 would come out as 0700, so this value shows that
  // the mask had no say.
  EXPECT_EQ(mode_of(program_), 0755u);
  EXPECT_EQ(folder_names(), std::set<std::string>{"vyt-assistant"});
  char buf[64] = {};
  // The buffer is larger than the old program's 19 bytes, so a count equal to the old size also
  // shows that nothing was appended to the old file.
  EXPECT_EQ(pread(running, buf, sizeof buf, 0), static_cast<ssize_t>(old_.size()));
  EXPECT_EQ(Bytes(buf, buf + old_.size()), old_);
  close(running);
}

TEST_F(ProgramInstallerTest, FailuresLeaveTheProgramAndNoTemporaryFile) {
  // One way to make an install fail: arrange sets the obstacle up and undo takes it away. The
  // expected text is only a prefix, because the temporary file's name goes on after "update-" and
  // the reason follows it.
  struct Case {
    const char* name;
    std::function<void()> arrange, undo;
    std::function<std::string()> expected_prefix;
    Bytes package = Bytes(5000, 1);
  };
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const std::vector<Case> cases = {
      {"the file system refuses the size",
       [&] {
         // The default action of SIGXFSZ ends the process. When it is ignored, a write beyond the
         // limit fails with an error the installer can report.
         std::signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = old_limit;
         // The 5000-byte package cannot fit in 1000 bytes. Only the soft limit is lowered, so an
         // unprivileged process can raise it again in undo.
         small.rlim_cur = 1000;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &old_limit);
         std::signal(SIGXFSZ, SIG_DFL);
       },
       [&] { return "could not install the update: " + folder_ + "/.vyt-assistant.update-"; }},
      {"a folder stands where the program was",
       [&] {
         // A file cannot be renamed over a directory, so this install fails at its last step, when
         // the temporary file is already written. The folder bears the program's name, so the list
         // of names stays equal to the one taken before.
         fs::remove(program_);
         fs::create_directories(program_ + "/inside");
       },
       [&] {
         fs::remove_all(program_);
         write_bytes(program_, old_);
       },
       [&] { return "could not install the update: " + folder_ + "/.vyt-assistant.update-"; }},
      {"the lock cannot be made", [&] { fs::remove_all(locks_); }, [&] { fs::create_directory(locks_); },
       [&] { return "could not lock the update: " + locks_ + "/update.lock: No such file or directory (os error 2)"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = folder_names();
    c.arrange();
    const auto result = replacer().replace_program(c.package);
    const auto after = folder_names();
    // Undone before the assertions: a failing ASSERT returns at once and would leave the small
    // file limit in force for later tests. The names are collected earlier, while the folder is as
    // the install left it.
    c.undo();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(c.expected_prefix(), 0), 0u) << result.error();
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_bytes(program_), old_);
    EXPECT_EQ(map_install_failure(result.error()), result.error());  // none of these is the read-only case
  }
}

// Root writes into a read-only folder regardless, so as root the attempt runs in a child process
// as the unprivileged user "nobody" (65534); where that is not possible the test is skipped.
TEST_F(ProgramInstallerTest, ReadOnlyFolderGivesTheMappedRejection) {
  fs::permissions(folder_, fs::perms(0555));
  // The lock folder is open to every user, so the lock can be taken and the failure comes from the
  // program's folder alone.
  fs::permissions(locks_, fs::perms(0777));
  const Bytes update(5000, 2);
  std::string failure;
  if (geteuid() != 0) {
    const auto result = replacer().replace_program(update);
    ASSERT_FALSE(result.ok());
    failure = result.error();
  } else {
    // The child reports through a pipe, because a failed expectation recorded in the child's copy
    // of the test would never reach the parent.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      std::string text = "cannot drop to nobody";
      // The group goes first: once the user is no longer root, the process may not change its
      // group any more.
      if (setgid(65534) == 0 && setuid(65534) == 0) {
        const auto result = replacer().replace_program(update);
        text = result.ok() ? "installed" : "failed: " + result.error();
      }
      (void)!write(out[1], text.data(), text.size());
      // Ends the child here, without running the rest of the test or the fixture's cleanup, which
      // belong to the parent.
      _exit(0);
    }
    // While the parent kept its own write end open, read would never return 0 and the loop below
    // would not end.
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    if (text == "cannot drop to nobody") GTEST_SKIP() << "running as root and unable to act as an unprivileged user";
    ASSERT_EQ(text.rfind("failed: ", 0), 0u) << text;
    // Skips the 8 characters of "failed: ", which the check above has just found, and leaves the
    // installer's own message.
    failure = text.substr(8);
  }
  EXPECT_EQ(failure, "the program's folder is read-only: " + folder_ + ": Permission denied (os error 13)");
  EXPECT_EQ(map_install_failure(failure), kReadOnlyInstallText);
  EXPECT_EQ(read_bytes(program_), old_);
  EXPECT_EQ(folder_names(), std::set<std::string>{"vyt-assistant"});
}

TEST_F(ProgramInstallerTest, ConcurrentInstallsLeaveOneWholeFileAtEveryMoment) {
  // Each package is one repeated byte, and both have the same length. A mixture of the two, or a
  // part of one, equals none of the contents the reader accepts.
  const Bytes a(2'000'000, 'a'), b(2'000'000, 'b');
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (writing) {
      // The file is opened once per round. A rename during the read leaves this descriptor on the
      // file it opened, so the bytes must still be one whole version.
      const Bytes seen = read_bytes(program_);
      if (seen != old_ && seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  for (int round = 0; round < 10; ++round) {
    vyt::Status ra = vyt::ok_status(), rb = vyt::ok_status();
    std::thread ta([&] { ra = replacer().replace_program(a); });
    std::thread tb([&] { rb = replacer().replace_program(b); });
    ta.join();
    tb.join();
    // EXPECT rather than ASSERT while the reader runs: returning from the test would destroy a
    // joinable thread, which terminates the process.
    EXPECT_TRUE(ra.ok()) << ra.error();
    EXPECT_TRUE(rb.ok()) << rb.error();
    const Bytes now = read_bytes(program_);
    // The lock puts the two installs in an order but does not say which, so either package may be
    // the last one.
    EXPECT_TRUE(now == a || now == b);
  }
  writing = false;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Without at least one read, a count of zero torn files would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(folder_names(), std::set<std::string>{"vyt-assistant"});
}

// Another process holding the lock (here: a descriptor of the test's own) makes an install wait
// before it writes anything; once released, the install puts its own package in place.
TEST_F(ProgramInstallerTest, AnInstallWaitsForTheLockOfAnotherInstall) {
  const std::string lock_path = locks_ + "/update.lock";
  const int held = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  // A flock belongs to the open file, not to the process. The installer opens the lock file
  // itself, so it is blocked by this descriptor even though both are in one process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(fstat(held, &st), 0);
  // /proc/locks writes the file as major:minor:inode and then a space. With both ends in the
  // search text, inode 123 matches neither 4123 nor 1234.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";

  const Bytes update = text_bytes("the newer program");
  vyt::Status result = vyt::fail("not run");
  std::thread installer([&] { result = replacer().replace_program(update); });
  // The kernel lists a process blocked on a flock with "->" in front of the lock it waits for.
  const bool waiting = eventually([&] {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    return false;
  });
  EXPECT_TRUE(waiting);
  EXPECT_EQ(read_bytes(program_), old_);
  EXPECT_EQ(folder_names(), std::set<std::string>{"vyt-assistant"});

  // Released before the join, since the installer thread cannot finish while the lock is held.
  flock(held, LOCK_UN);
  installer.join();
  close(held);
  EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_bytes(program_), update);
}

TEST_F(ProgramInstallerTest, NothingReachesTheProgramsFolderBeforeTheSignatureVerifies) {
  const vyt::test::Signer signer, other;
  // The signer signs as 1.0.1.
  const auto kOffered = vyt::updater::parse_version("1.0.1").value();
  const auto kRunning = vyt::updater::parse_version("1.0.0").value();
  // The start of the test's own executable serves as the package, so it begins like a real
  // program. The limit keeps it small.
  const Bytes elf = read_bytes("/proc/self/exe", 16'384);
  ASSERT_EQ(elf.size(), 16'384u);
  Bytes tampered = elf;
  // Flips a single bit well inside the package, so its length and its first bytes stay as they
  // were signed.
  tampered[10'000] ^= 1;
  struct Case {
    const char* name;
    // A reference, so elf and tampered must outlive the list of cases.
    const Bytes& package;
    std::string signature;
  };
  const std::vector<Case> refused = {
      {"tampered package", tampered, signer.signature(elf)},
      {"another key", elf, other.signature(elf)},
      {"malformed signature", elf, "not a signature"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = replacer();
    EXPECT_FALSE(vyt::updater::install_package(c.package, c.signature, signer.public_key(), kOffered, kRunning, r).ok());
    EXPECT_EQ(read_bytes(program_), old_);
    EXPECT_EQ(folder_names(), std::set<std::string>{"vyt-assistant"});
    EXPECT_FALSE(fs::exists(locks_ + "/update.lock"));  // not even the lock was taken
  }
  // The same bytes, key and versions now come with the right signature. That this install succeeds
  // shows that the refusals above were due to what each case changed.
  auto r = replacer();
  const auto installed = vyt::updater::install_package(elf, signer.signature(elf), signer.public_key(), kOffered, kRunning, r);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_bytes(program_), elf);
}

TEST(RunningProgram, FileAndLockPathFollowTheProgram) {
  const auto self = vyt::linux_platform::running_program_file();
  ASSERT_TRUE(self.ok()) << self.error();
  EXPECT_EQ(self.value(), fs::canonical("/proc/self/exe").string());

  char tmpl[] = "/tmp/vyt-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied, because setenv may invalidate the pointer getenv returned. The pointer itself is
  // afterwards used only to tell an unset variable from an empty one.
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  const std::string lock_a = vyt::linux_platform::install_lock_path("/opt/a/vyt-assistant");
  const std::string lock_b = vyt::linux_platform::install_lock_path("/opt/b/vyt-assistant");
  if (saved) {
    setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  fs::remove_all(tmpl);
  EXPECT_EQ(lock_a.rfind(std::string(tmpl) + "/vyt-update-", 0), 0u) << lock_a;
  EXPECT_TRUE(lock_a.ends_with(".lock")) << lock_a;
  EXPECT_NE(lock_a, lock_b);  // two installed copies do not wait for each other

  const auto replacer = vyt::linux_platform::running_program_replacer();
  ASSERT_TRUE(replacer.ok()) << replacer.error();
  EXPECT_EQ(replacer.value().program_path(), self.value());
}

}  // namespace
