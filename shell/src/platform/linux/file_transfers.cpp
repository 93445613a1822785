/*
 * Hands file contents out and takes them in through random tokens, so that a caller can stream a
 * file without holding its descriptor. A read is opened and checked once in offer_read, then taken
 * whole by take_read or in pieces by read_piece. A write collects its pieces in a private sibling
 * file, and close_write puts that file in the target's place or drops it. The registry mutex
 * guards the maps and the times of last use, while each write handle has a mutex for its own file
 * work. When both are needed the handle's mutex is taken first; close_write, expire and
 * discard_all let go of the registry before they lock a handle.
 */
#include "platform/linux/file_transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>

#include "files/file_names.h"
#include "files/write_grants.h"
#include "platform/linux/os_error.h"
#include "platform/linux/secure_random.h"

namespace vyt::linux_platform {

// State of one write handle, shared between the registry and whichever call is using it. A call
// may still hold it after it has left the maps, so users must check `ended` and `file` once they
// have the mutex.
struct PosixFileTransfers::Write {
  std::mutex mutex;  // one piece, close or discard at a time
  std::uint64_t rid = 0;
  std::string token;
  std::string target;
  std::optional<SiblingFile> file;  // gone after a failure, a close or a discard
  bool reserved = false;            // createNew: the target is an empty file of ours
  SiblingFile::Placeholder placeholder;  // that file, which alone the contents may replace
  UniqueFd placeholder_fd;               // held open, so that its inode is not reused meanwhile
  mode_t mode = 0600;
  // Text of the first failed write; later pieces and the close repeat it instead of a vaguer
  // error.
  std::optional<std::string> failure;
  bool ended = false;
  // Guarded by the registry mutex, not by the one above, because expire reads it while walking the
  // map.
  std::int64_t last_use_ms = 0;

  // Leaves the disk as it was before the handle: no private file, no reserved name.
  void abandon() {
    // A second call does nothing more: by then there is no file and no reservation left.
    if (file) file->discard();
    file.reset();
    // Only the reservation itself: a file someone put in its place stays.
    struct stat st {};
    // Device and inode are compared together, since an inode number is unique only within its
    // device. lstat looks at the name itself, so a link put there does not match by way of its
    // target.
    if (reserved && ::lstat(target.c_str(), &st) == 0 && st.st_dev == placeholder.dev && st.st_ino == placeholder.ino) {
      ::unlink(target.c_str());
    }
    // Closed only after the comparison above, which relies on the inode still being held.
    placeholder_fd.reset();
    reserved = false;
    ended = true;
  }
};

namespace {

// Each byte gives two hex digits, high half first: 0xA7 becomes "a7". The 32 bytes thus make 64
// characters, which need no escaping in an address.
std::string new_token() {
  std::array<std::uint8_t, 32> random{};
  secure_random(random);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : random) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The root keeps its slash: "/a.txt" gives "/", while "/home/u/a.txt" gives "/home/u".
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Drops the root's own slash first, so that "/" and "a.txt" join to "/a.txt" and not "//a.txt".
std::string in_folder(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

}  // namespace

mode_t current_umask() {
  // The kernel reports it without the set-and-restore race of umask(2).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value is octal text after a tab, and stoul skips the leading blank: "0022" is read in
    // base 8 as 022.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Reached only when /proc gave no such line. The mask belongs to the whole process, so a file
  // another thread creates between these two calls gets 022.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

PosixFileTransfers::PosixFileTransfers(Settings settings) : settings_(std::move(settings)) {}

PosixFileTransfers::~PosixFileTransfers() { discard_all(); }

// Expiry times are stored and compared on this one clock. A steady clock keeps a change of the
// system time from ending transfers early or keeping them alive.
std::int64_t PosixFileTransfers::now_ms() const {
  if (settings_.monotonic_ms) return settings_.monotonic_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

mode_t PosixFileTransfers::mode_for_new(const std::string& path) const {
  for (const std::string& folder : settings_.private_folders) {
    if (is_within(path, folder)) return 0600;
  }
  // With a umask of 022 this gives 0644, with 077 it gives 0600.
  return 0666 & ~settings_.umask;
}

Result<ReadOffer> PosixFileTransfers::offer_read(const std::string& path) {
  using R = Result<ReadOffer>;
  // Not blocking on a pipe nobody writes to; only a plain file is offered.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return R::failure(os_error_text(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return R::failure(os_error_text(path, errno));
  // The checks use the open descriptor, not the path, so they hold for the very file that will be
  // read even if the name is changed meanwhile.
  if (S_ISDIR(st.st_mode)) return R::failure(os_error_text(path, EISDIR));
  if (!S_ISREG(st.st_mode)) return R::failure(os_error_text(path, EINVAL));
  // O_NONBLOCK was needed only for the open; whoever takes the descriptor gets an ordinary
  // blocking one.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return R::failure(os_error_text(path, errno));
  // The size is the one at the time of the offer. take_read passes it on, whereas read_piece
  // measures the file again.
  ReadOffer offer{new_token(), static_cast<std::uint64_t>(st.st_size)};
  std::lock_guard lock(mutex_);
  reads_[offer.token] = Read{std::make_shared<UniqueFd>(std::move(fd)), path, offer.size, now_ms() + kReadLifetimeMs};
  return offer;
}

std::optional<PosixFileTransfers::TakenRead> PosixFileTransfers::take_read(std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto it = reads_.find(token);
  if (it == reads_.end()) return std::nullopt;
  // The entry goes before its expiry is checked, so one call uses the token up even when it yields
  // nothing.
  Read read = std::move(it->second);
  reads_.erase(it);
  if (now_ms() >= read.expires_ms) return std::nullopt;
  // A piece may still be reading from the descriptor (pread, so its offset is untouched).
  if (read.fd.use_count() > 1) {
    // The count cannot rise here, as read_piece copies the pointer only under the same lock. While
    // a piece holds it, moving the descriptor out would pull it away from a running pread, so the
    // taker gets a duplicate.
    UniqueFd own(::fcntl(read.fd->get(), F_DUPFD_CLOEXEC, 0));
    if (own.get() < 0) return std::nullopt;
    return TakenRead{std::move(own), read.size};
  }
  return TakenRead{std::move(*read.fd), read.size};
}

std::optional<Result<std::vector<std::uint8_t>>> PosixFileTransfers::read_piece(std::string_view token,
                                                                                 const PieceAsked& piece) {
  using R = Result<std::vector<std::uint8_t>>;
  // Copied out under the lock so that the disk is read without it. The shared pointer keeps the
  // descriptor open even if the entry is erased meanwhile.
  std::shared_ptr<UniqueFd> fd;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    const auto it = reads_.find(token);
    if (it == reads_.end()) return std::nullopt;
    const std::int64_t now = now_ms();
    if (now >= it->second.expires_ms) {
      reads_.erase(it);
      return std::nullopt;
    }
    it->second.expires_ms = now + kReadLifetimeMs;
    fd = it->second.fd;
    path = it->second.path;
  }
  // Ends the read after an error or at the end of the file. The entry may have been taken or
  // expired since the lock was released, hence the fresh lookup and the check that it is still the
  // same descriptor.
  const auto used_up = [&] {
    std::lock_guard lock(mutex_);
    const auto it = reads_.find(token);
    if (it != reads_.end() && it->second.fd == fd) reads_.erase(it);
  };
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) {
    used_up();
    return R::failure(os_error_text(path, errno));
  }
  // Only what the file holds now is allocated, not the length asked for.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // For a file of 100 bytes, offset 90 and length 64 give 10 bytes. An offset at or past the end
  // gives none, and the test before the subtraction keeps it from wrapping.
  std::vector<std::uint8_t> bytes(size > piece.offset ? std::min(piece.length, size - piece.offset) : 0);
  std::size_t got = 0;
  // pread may return fewer bytes than asked before the end of the file, so it goes on until the
  // buffer is full or nothing more comes.
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd->get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(piece.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      used_up();
      return R::failure(os_error_text(path, errno));
    }
    if (n == 0) break;  // shrunk since the stat
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  // A short piece marks the end. A file of 128 bytes read in pieces of 64 gives two full ones, and
  // a third, empty one closes the read.
  if (got < piece.length) used_up();
  return R(std::move(bytes));
}

Result<PosixFileTransfers::PieceAsked> parse_piece_query(std::string_view query) {
  using R = Result<PosixFileTransfers::PieceAsked>;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> length;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // What follows the first "&" is left for the next round. One trailing "&" leaves nothing and
    // is accepted, but an empty pair between two of them has no "=" and fails.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return R::failure("bad piece: " + std::string(pair));
    const std::string_view key = pair.substr(0, eq);
    const std::string_view digits = pair.substr(eq + 1);
    // Points at the value to fill, or at nothing for an unknown key. A slot already filled means
    // the key came twice, which is refused rather than letting the last one win.
    std::optional<std::uint64_t>* slot = key == "offset" ? &offset : key == "length" ? &length : nullptr;
    if (!slot || slot->has_value()) return R::failure("bad piece: " + std::string(pair));
    // Up to 15 digits: far beyond any file, and no overflow when offset and length are added.
    if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return R::failure("bad piece: " + std::string(pair));
    }
    std::uint64_t value = 0;
    for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    *slot = value;
  }
  if (!offset || !length) return R::failure("bad piece: offset and length are both needed");
  if (*length == 0 || *length > PosixFileTransfers::kMaxPieceBytes) {
    return R::failure("bad piece: length must be 1 to " + std::to_string(PosixFileTransfers::kMaxPieceBytes));
  }
  return PosixFileTransfers::PieceAsked{*offset, *length};
}

// Reserves the first free name of "name", "name(1).ext" … "name(999).ext", "name_<ms>.ext" in the
// target's folder, each by an exclusive create that follows no link, so that two writers never
// get the same name and nothing there (a file, a folder, a link even when dangling) is replaced.
Result<PosixFileTransfers::Reserved> PosixFileTransfers::reserve_free_name(const std::string& path,
                                                                           const WriteAdmits& admits) {
  using R = Result<Reserved>;
  const std::string folder = parent_of(path);
  const NameParts parts = split_file_name(last_segment(path));
  // Attempt 0 is the name as asked, the following ones are numbered, and the last one carries the
  // time stamp.
  for (int attempt = 0; attempt <= kMaxNumberedName + 1; ++attempt) {
    std::string candidate = path;
    if (attempt > kMaxNumberedName) {
      const std::int64_t ms = settings_.epoch_ms ? settings_.epoch_ms()
                                                 : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::system_clock::now().time_since_epoch()).count();
      candidate = in_folder(folder, stamped_name(parts, ms));
    } else if (attempt > 0) {
      candidate = in_folder(folder, numbered_name(parts, attempt));
    }
    // Asked for every candidate before it is created, since permission for the name asked for need
    // not cover a numbered one.
    if (admits && !admits(candidate)) return R::failure("forbidden path: " + candidate);
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return Reserved{std::move(candidate), std::move(fd)};
    // Only a taken name leads to the next candidate. Any other error, such as a missing folder,
    // would meet the next ones too.
    if (errno != EEXIST) return R::failure(os_error_text(candidate, errno));
  }
  return R::failure(os_error_text(path, EEXIST));
}

Result<std::string> PosixFileTransfers::save_new(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                                 std::uint32_t mode) {
  using R = Result<std::string>;
  // No admission check is passed, so each candidate name is accepted here.
  auto reserved = reserve_free_name(path, {});
  if (!reserved) return R::failure(reserved.error());
  // Written into the file the reservation made: no rename ever lands on a name someone else took.
  const std::string& name = reserved.value().path;
  const int fd = reserved.value().fd.get();
  // The error arrives by value, read before unlink can overwrite errno.
  const auto failed = [&name](int err) {
    ::unlink(name.c_str());
    return R::failure(os_error_text(name, err));
  };
  // write may accept only part of the buffer; the loop carries on from the first byte not yet
  // written.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    done += static_cast<std::size_t>(n);
  }
  // A downloaded file is never made runnable.
  if (::fchmod(fd, static_cast<mode_t>(mode & 0666)) != 0 || ::fsync(fd) != 0) return failed(errno);
  return name;
}

Result<OpenedWrite> PosixFileTransfers::open_write(const std::string& path, const WriteOptions& options,
                                                   const WriteAdmits& admits) {
  using R = Result<OpenedWrite>;
  // Until it is put in the maps below, no other thread can see the handle, so it is filled in, or
  // abandoned, without its mutex.
  auto handle = std::make_shared<Write>();
  handle->target = path;
  if (options.create_new) {
    UniqueFd reserved_fd;
    if (options.next_free_name) {
      auto name = reserve_free_name(path, admits);
      if (!name) return R::failure(name.error());
      handle->target = name.value().path;
      reserved_fd = std::move(name.value().fd);
    } else {
      // The exact name or nothing: an existing file, folder or link makes this fail with EEXIST.
      reserved_fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (reserved_fd.get() < 0) return R::failure(os_error_text(path, errno));
    }
    struct stat st {};
    if (::fstat(reserved_fd.get(), &st) != 0) {
      const int err = errno;
      ::unlink(handle->target.c_str());
      return R::failure(os_error_text(handle->target, err));
    }
    // Recorded from the descriptor, so it identifies the file just created whatever happens to the
    // name later.
    handle->placeholder = {st.st_dev, st.st_ino};
    handle->placeholder_fd = std::move(reserved_fd);
    handle->reserved = true;
    handle->mode = mode_for_new(handle->target);
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return R::failure(os_error_text(path, EISDIR));
      handle->mode = st.st_mode & 07777;  // a replaced file keeps its mode
    } else if (errno != ENOENT || !options.create) {
      return R::failure(os_error_text(path, errno));
    } else {
      handle->mode = mode_for_new(path);
    }
  }
  auto file = SiblingFile::create(handle->target);
  if (!file) {
    // Also removes the name reserved above, so a failed open leaves no empty file behind.
    handle->abandon();
    return R::failure(file.error());
  }
  handle->file.emplace(std::move(file).value());
  handle->token = new_token();
  // Registered last, when nothing more can fail with an error result: a token is known only once
  // its handle is ready.
  std::lock_guard lock(mutex_);
  handle->rid = next_rid_++;
  handle->last_use_ms = now_ms();
  writes_[handle->rid] = handle;
  write_tokens_[handle->token] = handle->rid;
  return OpenedWrite{handle->rid, handle->target, handle->token};
}

// The lock is gone when this returns, so the handle may be closed or expired before the caller
// locks it; append checks for that again.
std::shared_ptr<PosixFileTransfers::Write> PosixFileTransfers::find_write(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const auto rid = write_tokens_.find(token);
  if (rid == write_tokens_.end()) return nullptr;
  const auto it = writes_.find(rid->second);
  return it == writes_.end() ? nullptr : it->second;
}

bool PosixFileTransfers::is_write_token(std::string_view token) const { return find_write(token) != nullptr; }

Status PosixFileTransfers::append(std::string_view token, const std::uint8_t* data, std::size_t size) {
  const auto handle = find_write(token);
  if (!handle) return fail("the file is no longer open for writing");
  std::lock_guard lock(handle->mutex);
  if (handle->failure) return fail(*handle->failure);
  // True when a close, an expiry or a discard got the handle's mutex between the lookup and this
  // lock.
  if (handle->ended || !handle->file) return fail("the file is no longer open for writing");
  if (Status s = handle->file->write(data, size); !s) {
    handle->failure = s.error();
    handle->file.reset();  // the write removed the private file already
    return s;
  }
  // Taken while the handle's mutex is held, which sets the lock order for the whole class: code
  // that locks a handle while holding the registry could deadlock with this.
  std::lock_guard registry(mutex_);
  handle->last_use_ms = now_ms();
  return ok_status();
}

Status PosixFileTransfers::close_write(std::uint64_t rid, bool discard) {
  std::shared_ptr<Write> handle;
  {
    std::lock_guard lock(mutex_);
    const auto it = writes_.find(rid);
    if (it != writes_.end()) {
      handle = it->second;
      // Leaving both maps first means that only one close can get the handle and no new piece can
      // find it. A piece already being written is waited for at the handle's mutex.
      write_tokens_.erase(handle->token);
      writes_.erase(it);
    }
  }
  // Discarding what is already gone (after a failed close, say) is done.
  if (!handle) return discard ? ok_status() : fail("resource id " + std::to_string(rid) + " is not open");
  std::lock_guard lock(handle->mutex);
  // An earlier failed write makes a close fail with that first text, so missing contents are not
  // reported as saved. A discard succeeds either way.
  if (discard || handle->failure || handle->ended || !handle->file) {
    const std::optional<std::string> failure = handle->failure;
    handle->abandon();
    if (!discard && failure) return fail(*failure);
    return discard ? ok_status() : fail("resource id " + std::to_string(rid) + " is not open");
  }
  // A reserved name is only ever exchanged for its empty placeholder, never for a file put there.
  Status committed = handle->reserved ? handle->file->commit_over(handle->mode, handle->placeholder)
                                      : handle->file->commit(handle->mode);
  handle->file.reset();
  if (committed) {
    // Cleared so that a later abandon would not treat the finished target as a reservation to
    // remove.
    handle->placeholder_fd.reset();
    handle->reserved = false;  // the reserved name now holds the contents
    handle->ended = true;
    return committed;
  }
  // A failed commit gives back the reserved name as well, provided the placeholder is still there.
  handle->abandon();
  return committed;
}

void PosixFileTransfers::expire() {
  std::vector<std::shared_ptr<Write>> idle;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now = now_ms();
    // Reads also check their expiry when used, so this only frees descriptors nobody asks for.
    // Idle writes have no such check and end only here.
    std::erase_if(reads_, [now](const auto& entry) { return now >= entry.second.expires_ms; });
    for (auto it = writes_.begin(); it != writes_.end();) {
      // With a last use at 5,000 ms, the handle goes from 605,000 ms on.
      if (now - it->second->last_use_ms >= kWriteIdleMs) {
        idle.push_back(it->second);
        write_tokens_.erase(it->second->token);
        it = writes_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Done after the registry is released: a handle may be busy with a slow write, and append needs
  // the registry while it holds the handle.
  for (const auto& handle : idle) {
    std::lock_guard lock(handle->mutex);
    handle->abandon();
  }
}

void PosixFileTransfers::discard_all() {
  std::map<std::uint64_t, std::shared_ptr<Write>> writes;
  {
    std::lock_guard lock(mutex_);
    reads_.clear();
    write_tokens_.clear();
    // The swap empties the registry at once, so the handles can be cleaned up without its lock
    // while other calls no longer find them.
    writes.swap(writes_);
  }
  for (const auto& [rid, handle] : writes) {
    std::lock_guard lock(handle->mutex);
    handle->abandon();
  }
}

}  // namespace vyt::linux_platform
