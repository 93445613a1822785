#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace vyt {

struct FileInfo {
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;
};

struct DirEntry {
  std::string name;
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;
};

// The local file system as the page's file commands need it. Files this program creates are
// readable by the user alone.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<bool> exists(const std::string& path) = 0;
  virtual Result<FileInfo> stat(const std::string& path) = 0;
  virtual Result<std::vector<DirEntry>> read_dir(const std::string& path) = 0;
  virtual Result<std::vector<std::uint8_t>> read_file(const std::string& path) = 0;
  virtual Result<std::string> read_text_file(const std::string& path) = 0;  // fails on invalid UTF-8
  virtual Status write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool append) = 0;
  virtual Status write_text_file(const std::string& path, const std::string& text) = 0;
  virtual Status mkdir(const std::string& path, bool recursive) = 0;
  virtual Status remove(const std::string& path, bool recursive) = 0;
};

}  // namespace vyt
