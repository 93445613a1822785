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

// How the last part of a path is taken when it is resolved: followed when it is a link, or kept
// as the link itself (for the commands that act on a link, not on what it points at).
enum class LastLink { Follow, Keep };

// The local file system as the page's file commands need it. Files this program creates are
// readable by the user alone.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The path the system would act on, without "." or ".." parts: its deepest existing ancestor
  // with every symbolic link resolved as the system resolves it, followed by the rest. A page's
  // path is judged and used in this form only, so that "link/.." means the link target's parent.
  virtual Result<std::string> resolve(const std::string& absolute_path, LastLink last) = 0;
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
