#include "platform/linux/program_installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include <glib.h>

#include "platform/linux/os_error.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {
namespace {

constexpr mode_t kExecutableMode = 0755;
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

bool is_read_only_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The read-only wording is what the install command maps to its structured rejection.
Status write_failed(const std::string& folder, const std::string& path, int err) {
  if (is_read_only_error(err)) return fail("the program's folder is read-only: " + os_error_text(folder, err));
  return fail("could not install the update: " + os_error_text(path, err));
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ExecutableReplacer::ExecutableReplacer(std::string program_path, std::string lock_path)
    : program_path_(std::move(program_path)), lock_path_(std::move(lock_path)) {}

Status ExecutableReplacer::replace_program(std::span<const std::uint8_t> executable) {
  // Threads of this process wait here; other processes on the flock below.
  std::lock_guard<std::mutex> in_process(install_mutex());
  UniqueFd lock(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail("could not lock the update: " + os_error_text(lock_path_, errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail("could not lock the update: " + os_error_text(lock_path_, errno));
  }

  const std::string folder = folder_of(program_path_);
  std::string temp = folder + "/." + name_of(program_path_) + ".update-XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // created 0600: nobody runs it half-written
  if (fd.get() < 0) return write_failed(folder, folder, errno);
  auto abandon = [&](int err) {
    fd.reset();
    ::unlink(temp.c_str());
    return write_failed(folder, temp, err);
  };

  const std::uint8_t* data = executable.data();
  std::size_t left = executable.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), kExecutableMode) != 0 || ::fsync(fd.get()) != 0) return abandon(errno);
  if (::close(fd.release()) != 0) return abandon(errno);
  if (::rename(temp.c_str(), program_path_.c_str()) != 0) return abandon(errno);

  // Make the rename itself durable; the program is already in place, so a failure here changes nothing.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return ok_status();
}

Result<std::string> running_program_file() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Result<std::string>::failure(os_error_text("/proc/self/exe", errno));
  if (static_cast<std::size_t>(n) == buf.size()) {
    return Result<std::string>::failure("/proc/self/exe: the program's path is too long");
  }
  buf.resize(static_cast<std::size_t>(n));
  // An earlier install renamed a new file over the one this process runs from.
  if (buf.ends_with(kDeletedSuffix) && !exists(buf)) buf.resize(buf.size() - kDeletedSuffix.size());
  return buf;
}

InstallKind running_install_kind() {
  auto program = running_program_file();
  if (!program) return InstallKind::Plain;
  const std::string& path = program.value();
  const std::string marker = path.substr(0, path.rfind('/') + 1) + std::string(kBundleTypeFileName);
  // A few bytes at most; anything larger is no marker of ours.
  char text[16];
  UniqueFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return InstallKind::Plain;
  const ssize_t n = ::read(fd.get(), text, sizeof text);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof text) return InstallKind::Plain;
  return install_kind_from(std::string_view(text, static_cast<std::size_t>(n)));
}

std::string install_lock_path(const std::string& program_path) {
  std::string folder;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = runtime;
  } else {
    // Not /tmp: another user could create the name first and hold the lock.
    folder = g_get_user_cache_dir();
    g_mkdir_with_parents(folder.c_str(), 0700);
  }
  // One lock per program file (FNV-1a of its path), so two installed copies do not wait for each other.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : program_path) hash = (hash ^ c) * 0x100000001b3ULL;
  char name[64];
  std::snprintf(name, sizeof name, "/vyt-update-%016" PRIx64 ".lock", hash);
  return folder + name;
}

Result<ExecutableReplacer> running_program_replacer() {
  auto program = running_program_file();
  if (!program) return Result<ExecutableReplacer>::failure(program.error());
  return ExecutableReplacer(program.value(), install_lock_path(program.value()));
}

}  // namespace vyt::linux_platform
