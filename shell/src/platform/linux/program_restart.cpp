#include "platform/linux/program_restart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/linux/os_error.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {

Status start_after_exit(const std::string& program, const std::vector<std::string>& args) {
  // Everything the child needs is made before the fork: after it, in a process with threads,
  // only async-signal-safe calls are allowed (close, read, execv, _exit).
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("could not restart: " + os_error_text(errno));
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return fail("could not restart: " + os_error_text(errno));
  if (pid == 0) {
    ::close(write_end.get());
    char c;
    // Ends with EOF once every copy of the write end is closed, that is once this process's parent
    // has ended.
    for (;;) {
      const ssize_t n = ::read(read_end.get(), &c, 1);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The write end stays open, on purpose, until this process ends.
  (void)write_end.release();
  return ok_status();
}

void write_stdout_line(const std::string& line) {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::fflush(stdout);
  const std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads the output: the line is lost, the program goes on
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace vyt::linux_platform
