#pragma once
#include "platform/file_system.h"

namespace vyt::linux_platform {

// POSIX file access. New files are created 0600 and new folders 0700: what the program writes
// under the user's data folder (the session file among it) is the user's alone.
class PosixFileSystem final : public FileSystem {
 public:
  Result<std::string> resolve(const std::string& path, LastLink last) override;
  Result<bool> exists(const std::string& path) override;
  Result<FileInfo> stat(const std::string& path) override;
  Result<std::vector<DirEntry>> read_dir(const std::string& path) override;
  Result<std::vector<std::uint8_t>> read_file(const std::string& path) override;
  Result<std::string> read_text_file(const std::string& path) override;
  Status write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool append) override;
  Status write_text_file(const std::string& path, const std::string& text) override;
  Status mkdir(const std::string& path, bool recursive) override;
  Status remove(const std::string& path, bool recursive) override;
};

}  // namespace vyt::linux_platform
