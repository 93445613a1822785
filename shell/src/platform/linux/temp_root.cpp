/*
 * Prepares the per-user temporary folder and empties its scratch folders. The shared temporary
 * directory is tried first and the fallback second, both through the same ownership check, and an
 * error carries the text of both attempts. Clearing is separate: it takes the chosen root and only
 * prints its failures.
 */
#include "platform/linux/temp_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/file_system.h"
#include "platform/linux/os_error.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {

Status own_private_folder(const std::string& path, unsigned uid, bool parents) {
  if (parents) {
    // Starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here and leaves
    // "/a/b/c" to the step below.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string part = path.substr(0, slash);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(part, errno));
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(path, errno));
  // Opened without following a link, so that what is checked is what gets the mode.
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error_text(path, errno));
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return fail(os_error_text(path, errno));
  if (st.st_uid != uid) return fail(path + ": the folder belongs to another user");
  // The umask can narrow mkdir's mode, and an older folder may have any mode.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) return fail(os_error_text(path, errno));
  return ok_status();
}

Result<std::string> make_temp_root(const std::string& system_tmp, unsigned uid, const std::string& fallback) {
  std::string base = system_tmp;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/tmp/" and uid 1000 give "/tmp/vyt-1000"; "/" gives "/vyt-1000", without a double slash.
  const std::string shared = (base == "/" ? "" : base) + "/vyt-" + std::to_string(uid);
  const Status in_tmp = own_private_folder(shared, uid, false);
  if (in_tmp) return shared;
  const Status own = own_private_folder(fallback, uid, true);
  if (own) return fallback;
  return Result<std::string>::failure(in_tmp.error() + "; " + own.error());
}

void clear_scratch_folders(const std::string& root) {
  PosixFileSystem files;
  for (const char* name : kScratchFolders) {
    const std::string path = root + "/" + name;
    struct stat st {};
    // lstat also finds a dangling link, which stat would report as missing.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (Status s = files.remove(path, true); !s) std::fprintf(stderr, "clearing the temporary folder: %s\n", s.error().c_str());
  }
}

}  // namespace vyt::linux_platform
