#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/result.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {

// A new content for a file, written to a private file beside it (0600, a name of its own in the
// same folder) and renamed over it once complete, so that the file is either the old one or the
// whole new one. Until then, and whenever anything fails, the private file is removed and the
// target left as it was. Failures name the target: "<target>: <text> (os error N)".
class SiblingFile {
 public:
  static Result<SiblingFile> create(const std::string& target);

  SiblingFile(SiblingFile&& o) noexcept
      : target_(std::move(o.target_)), temp_(std::exchange(o.temp_, {})), fd_(std::move(o.fd_)) {}
  SiblingFile& operator=(SiblingFile&&) = delete;
  SiblingFile(const SiblingFile&) = delete;
  ~SiblingFile() { discard(); }

  Status write(const std::uint8_t* data, std::size_t size);
  // Flushes to the disk, sets `mode`, and renames the file over the target.
  Status commit(mode_t mode);
  // The file a reservation created (its device and inode), which alone the commit may replace.
  struct Placeholder {
    dev_t dev = 0;
    ino_t ino = 0;
  };
  // As commit, but the target is only ever the placeholder: the two are exchanged at once and the
  // placeholder removed; a file someone put there instead is exchanged back and kept, and the
  // commit fails with "File exists" (os error 17). A target gone meanwhile is taken anew, never
  // replacing what appears there.
  Status commit_over(mode_t mode, Placeholder placeholder);
  // Removes the private file; the target stays as it was.
  void discard();

  const std::string& target() const { return target_; }
  const std::string& temp_path() const { return temp_; }

 private:
  SiblingFile(std::string target, std::string temp, UniqueFd fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}
  Status failed(int err);

  std::string target_;
  std::string temp_;  // empty once committed or discarded
  UniqueFd fd_;
};

}  // namespace vyt::linux_platform
