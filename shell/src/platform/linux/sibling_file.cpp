/*
 * Replaces a file's content through a private file beside it. create makes that file, write
 * appends to it any number of times, and one of the two commits syncs it and moves it to the
 * target's name. A non-empty temp_ marks the private file as still ours to remove, so every way
 * out either clears it or goes through discard.
 */
#include "platform/linux/sibling_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/linux/os_error.h"

namespace vyt::linux_platform {
namespace {

// mkostemp requires the six X at the very end and replaces them in place.
constexpr char kTempMark[] = ".tmp-XXXXXX";

// ".<name>.tmp-XXXXXX" while that is a valid name, else a short one: a long target name must not
// fail for the private file's sake.
std::string temp_template(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The mark has 11 characters and the leading dot adds one, so with NAME_MAX at 255 a name of 243
  // still fits and 244 takes the short form.
  if (name.size() + 1 + sizeof kTempMark - 1 <= NAME_MAX) return folder + "." + name + kTempMark;
  return folder + ".vyt" + kTempMark;
}

void sync_folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // For a target such as "/a" the part before the slash is empty, hence the root itself.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());  // the rename is in place either way; this makes it durable
}

}  // namespace

Result<SiblingFile> SiblingFile::create(const std::string& target) {
  std::string temp = temp_template(target);
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // 0600, a name nobody else has
  if (fd.get() < 0) return Result<SiblingFile>::failure(os_error_text(target, errno));
  return SiblingFile(target, std::move(temp), std::move(fd));
}

// err is passed by value, so the calls in discard cannot change the error reported.
Status SiblingFile::failed(int err) {
  discard();
  return fail(os_error_text(target_, err));
}

// After a failure, a discard or a commit this reports EBADF. Partial writes continue from where
// they stopped.
Status SiblingFile::write(const std::uint8_t* data, std::size_t size) {
  if (temp_.empty()) return fail(os_error_text(target_, EBADF));
  while (size > 0) {
    const ssize_t n = ::write(fd_.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status SiblingFile::commit(mode_t mode) {
  if (temp_.empty()) return fail(os_error_text(target_, EBADF));
  // Synced before the rename, or a crash could leave the target's name on incomplete data.
  if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0) return failed(errno);
  // Released first, so that a failing close is not followed by a second one in discard.
  if (::close(fd_.release()) != 0) return failed(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed(errno);
  // The private name is gone; clearing it keeps the destructor from unlinking it.
  temp_.clear();
  sync_folder_of(target_);
  return ok_status();
}

Status SiblingFile::commit_over(mode_t mode, Placeholder placeholder) {
  if (temp_.empty()) return fail(os_error_text(target_, EBADF));
  if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0) return failed(errno);
  if (::close(fd_.release()) != 0) return failed(errno);
  const auto is_placeholder = [&placeholder](const std::string& path) {
    struct stat st {};
    // Device and inode identify the file itself; lstat does not follow links, so a symlink to the
    // placeholder does not count.
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == placeholder.dev && st.st_ino == placeholder.ino;
  };
  // Exchanging first and checking afterwards leaves no gap in which another file could slip in and
  // be overwritten.
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    // temp_ now names what the target held.
    if (!is_placeholder(temp_)) {
      (void)::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
      return failed(EEXIST);
    }
  } else if (errno == ENOENT) {
    // A file that appears after the failed exchange makes this fail with EEXIST.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) return failed(errno);
    temp_.clear();
  } else if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot exchange: the placeholder is checked just before the rename.
    if (!is_placeholder(target_)) return failed(EEXIST);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed(errno);
    temp_.clear();
  } else {
    return failed(errno);
  }
  if (!temp_.empty()) ::unlink(temp_.c_str());  // the placeholder, or nothing after a plain rename
  temp_.clear();
  sync_folder_of(target_);
  return ok_status();
}

// Can be repeated, and after a successful commit leaves the target alone because temp_ is empty.
void SiblingFile::discard() {
  fd_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace vyt::linux_platform
