#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_transfers.h"
#include "platform/linux/sibling_file.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {

// The transfers in flight: reads offered at an address of their own (an open descriptor, closed
// once the file was read to its end, whole or piece by piece, or after 60 s unused), and write
// handles whose contents go to a private file beside the target until close (discarded after 10
// minutes without use). Tokens are 32 bytes from the kernel's secure random source, in hex. Every
// member may be called from any thread.
class PosixFileTransfers final : public FileTransfers {
 public:
  static constexpr std::int64_t kReadLifetimeMs = 60'000;
  static constexpr std::int64_t kWriteIdleMs = 10 * 60'000;

  struct Settings {
    // Files created below these folders (resolved) are the user's alone (0600); others get
    // 0666 less the umask, as any program's saved file. A replaced file keeps its mode.
    std::vector<std::string> private_folders;
    mode_t umask = 022;
    std::function<std::int64_t()> monotonic_ms;  // for the lifetimes; a steady clock when empty
    std::function<std::int64_t()> epoch_ms;      // for "name_<ms>.ext"; the system clock when empty
  };

  explicit PosixFileTransfers(Settings settings);
  PosixFileTransfers(const PosixFileTransfers&) = delete;
  PosixFileTransfers& operator=(const PosixFileTransfers&) = delete;
  ~PosixFileTransfers() override;  // discards what is left

  Result<ReadOffer> offer_read(const std::string& path) override;
  Result<OpenedWrite> open_write(const std::string& path, const WriteOptions& options,
                                 const WriteAdmits& admits) override;
  Status close_write(std::uint64_t rid, bool discard) override;
  Result<std::string> save_new(const std::string& path, const std::vector<std::uint8_t>& bytes,
                               std::uint32_t mode) override;

  // The descriptor of a read, handed out once: nothing for an unknown, used or expired token.
  struct TakenRead {
    UniqueFd fd;
    std::uint64_t size = 0;
  };
  std::optional<TakenRead> take_read(std::string_view token);

  // A piece of a read: up to `length` bytes from `offset`, as the file is now, read here (on a
  // worker, not the UI thread). The address stays for the next piece until one comes back short
  // of `length` (the end of the file); each piece restarts its minute. Nothing for an unknown,
  // used or expired token.
  static constexpr std::uint64_t kMaxPieceBytes = 16u << 20;
  struct PieceAsked {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  std::optional<Result<std::vector<std::uint8_t>>> read_piece(std::string_view token, const PieceAsked& piece);

  bool is_write_token(std::string_view token) const;
  // Appends one piece to the handle of `token`. The caller keeps the pieces of a handle in order
  // (one at a time). After a failure the private file is gone and every later piece fails with
  // the same text.
  Status append(std::string_view token, const std::uint8_t* data, std::size_t size);

  // Closes reads unused for 60 s and discards write handles unused for 10 minutes.
  void expire();
  // Discards every read and write handle: the page that held them is gone.
  void discard_all();

 private:
  struct Read {
    std::shared_ptr<UniqueFd> fd;  // shared with the pieces being read
    std::string path;              // for error texts
    std::uint64_t size = 0;
    std::int64_t expires_ms = 0;
  };
  struct Write;

  std::int64_t now_ms() const;
  std::shared_ptr<Write> find_write(std::string_view token) const;
  struct Reserved {
    std::string path;
    UniqueFd fd;  // the new empty file, open for writing
  };
  Result<Reserved> reserve_free_name(const std::string& path, const WriteAdmits& admits);
  mode_t mode_for_new(const std::string& path) const;

  Settings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, Read, std::less<>> reads_;
  std::map<std::uint64_t, std::shared_ptr<Write>> writes_;
  std::map<std::string, std::uint64_t, std::less<>> write_tokens_;
  std::uint32_t next_rid_ = 1;
};

// The piece a read address's query asks for: "offset=<n>&length=<m>" (decimal, each once, in either
// order), with 0 < m <= kMaxPieceBytes. The error says what is wrong.
Result<PosixFileTransfers::PieceAsked> parse_piece_query(std::string_view query);

// The umask of the process, read without changing it.
mode_t current_umask();

}  // namespace vyt::linux_platform
