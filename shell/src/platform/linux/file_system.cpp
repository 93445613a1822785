#include "platform/linux/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include "platform/linux/os_error.h"
#include "platform/linux/sibling_file.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

Status failed(const std::string& path, int err) { return fail(os_error_text(path, err)); }

std::int64_t to_ms(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Writes a whole new content beside the file and renames it into place, so that a failed or
// interrupted write leaves the previous file as it was. `keep` comes first (an append).
Status replace_all(const std::string& path, const std::uint8_t* keep, std::size_t keep_size, const std::uint8_t* data,
                   std::size_t size) {
  auto file = SiblingFile::create(path);
  if (!file) return fail(file.error());
  if (Status s = file.value().write(keep, keep_size); !s) return s;
  if (Status s = file.value().write(data, size); !s) return s;
  return file.value().commit(kFileMode);
}

// Removes a file, a link or a whole folder below `dirfd`, never following links out of it.
int remove_tree_at(int dirfd, const char* name) {
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name, 0) == 0 ? 0 : errno;
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DirPtr dir(::fdopendir(fd));
  if (!dir) {
    int err = errno;
    ::close(fd);
    return err;
  }
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (int err = remove_tree_at(::dirfd(dir.get()), e->d_name)) return err;
  }
  dir.reset();
  return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

constexpr int kMaxLinks = 40;  // as the kernel allows on one path

void push_parts_front(std::deque<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

// Walks the path part by part as the kernel does: a link is replaced by its target where it
// stands, and ".." after it goes up from the target. Once a part is missing the rest cannot hold
// links and is taken as written, with ".." undoing missing parts only.
Result<std::string> resolve_links(const std::string& path) {
  using R = Result<std::string>;
  if (path.empty() || path.front() != '/') return R::failure(os_error_text(path, EINVAL));
  std::deque<std::string> todo;
  push_parts_front(todo, path);
  std::vector<std::string> parts;
  std::size_t existing = 0;  // leading parts known to exist (and to be no links)
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      existing = std::min(existing, parts.size());
      continue;
    }
    if (parts.size() > existing) {
      parts.push_back(std::move(part));
      continue;
    }
    parts.push_back(std::move(part));
    const std::string candidate = joined(parts);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;  // the call itself will say so
      return R::failure(os_error_text(path, errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      existing = parts.size();
      continue;
    }
    if (++links > kMaxLinks) return R::failure(os_error_text(path, ELOOP));
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
      if (n < 0) return R::failure(os_error_text(path, errno));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew meanwhile
    }
    parts.pop_back();
    if (!target.empty() && target.front() == '/') parts.clear();
    existing = parts.size();
    push_parts_front(todo, target);
  }
  return joined(parts);
}

}  // namespace

Result<std::string> PosixFileSystem::resolve(const std::string& path, LastLink last) {
  if (last == LastLink::Keep) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (slash != std::string_view::npos && !name.empty() && name != "." && name != "..") {
      auto parent = resolve_links(std::string(trimmed.substr(0, slash == 0 ? 1 : slash)));
      if (!parent) return parent;
      return (parent.value() == "/" ? "" : parent.value()) + "/" + std::string(name);
    }
  }
  return resolve_links(path);
}

Result<bool> PosixFileSystem::exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return Result<bool>::failure(os_error_text(path, errno));
}

Result<FileInfo> PosixFileSystem::stat(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Result<FileInfo>::failure(os_error_text(path, errno));
  FileInfo info;
  info.is_symlink = S_ISLNK(st.st_mode);
  // A link reports what it points at; a dangling one keeps the link's own record.
  struct stat target {};
  if (info.is_symlink && ::stat(path.c_str(), &target) == 0) st = target;
  info.is_file = S_ISREG(st.st_mode);
  info.is_directory = S_ISDIR(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mtime_ms = to_ms(st.st_mtim);
  return info;
}

Result<std::vector<DirEntry>> PosixFileSystem::read_dir(const std::string& path) {
  using R = Result<std::vector<DirEntry>>;
  DirPtr dir(::opendir(path.c_str()));
  if (!dir) return R::failure(os_error_text(path, errno));
  std::vector<DirEntry> out;
  for (;;) {
    errno = 0;  // readdir reports its failure only through errno
    dirent* e = ::readdir(dir.get());
    if (!e) break;
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.is_symlink = S_ISLNK(st.st_mode);
      struct stat target {};
      if (entry.is_symlink && ::fstatat(::dirfd(dir.get()), e->d_name, &target, 0) == 0) st = target;
      entry.is_file = S_ISREG(st.st_mode);
      entry.is_directory = S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  if (errno != 0) return R::failure(os_error_text(path, errno));
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::vector<std::uint8_t>> PosixFileSystem::read_file(const std::string& path) {
  using R = Result<std::vector<std::uint8_t>>;
  // Not blocking on a pipe nobody writes to, nor reading a device without end: only a plain file
  // is read, as the transfers offer only one.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return R::failure(os_error_text(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return R::failure(os_error_text(path, errno));
  if (S_ISDIR(st.st_mode)) return R::failure(os_error_text(path, EISDIR));
  if (!S_ISREG(st.st_mode)) return R::failure(os_error_text(path, EINVAL));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return R::failure(os_error_text(path, errno));
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return R::failure(os_error_text(path, errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

Result<std::string> PosixFileSystem::read_text_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return Result<std::string>::failure(bytes.error());
  std::string text(bytes.value().begin(), bytes.value().end());
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    return Result<std::string>::failure(path + ": stream did not contain valid UTF-8");
  }
  return text;
}

Status PosixFileSystem::write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool append) {
  if (!append) return replace_all(path, nullptr, 0, bytes.data(), bytes.size());
  // An append writes the old content and the new beside the file too: these files are small.
  std::vector<std::uint8_t> old;
  if (auto read = read_file(path)) {
    old = std::move(read).value();
  } else if (struct stat st {}; ::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
    return fail(read.error());
  }
  return replace_all(path, old.data(), old.size(), bytes.data(), bytes.size());
}

Status PosixFileSystem::write_text_file(const std::string& path, const std::string& text) {
  return replace_all(path, nullptr, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Status PosixFileSystem::mkdir(const std::string& path, bool recursive) {
  if (path.empty()) return failed(path, ENOENT);
  if (!recursive) return ::mkdir(path.c_str(), kDirMode) == 0 ? ok_status() : failed(path, errno);
  // Each missing ancestor in turn, as `mkdir -p` does; existing folders are fine.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    std::string part = path.substr(0, pos);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), kDirMode) != 0 && errno != EEXIST) {
      return failed(part, errno);
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failed(path, errno);
  if (!S_ISDIR(st.st_mode)) return failed(path, ENOTDIR);
  return ok_status();
}

Status PosixFileSystem::remove(const std::string& path, bool recursive) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return failed(path, errno);
  if (S_ISDIR(st.st_mode)) {
    if (!recursive) return ::rmdir(path.c_str()) == 0 ? ok_status() : failed(path, errno);
    int err = remove_tree_at(AT_FDCWD, path.c_str());
    return err == 0 ? ok_status() : failed(path, err);
  }
  return ::unlink(path.c_str()) == 0 ? ok_status() : failed(path, errno);
}

}  // namespace vyt::linux_platform
