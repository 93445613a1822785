#pragma once
// Large file contents between the page and the disk without the script-message bridge: a read
// is offered at a one-time address of the app scheme, and a write goes to a handle whose address
// takes the contents in pieces (see docs/bridge.md, "Transfers").
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vyt {

// The path part of every transfer address: "<origin>/__io/<token>".
inline constexpr char kTransferPathPrefix[] = "/__io/";

inline std::string transfer_url(const std::string& origin, const std::string& token) {
  return origin + kTransferPathPrefix + token;
}

struct ReadOffer {
  std::string token;
  std::uint64_t size = 0;
};

struct WriteOptions {
  bool create = false;          // the file may be missing
  bool create_new = false;      // the file must be missing; its name is reserved at once
  bool next_free_name = false;  // with create_new: a taken name moves on to "name(1).ext" and so on
};

struct OpenedWrite {
  std::uint64_t rid = 0;
  std::string path;  // the file that will be written (another name than asked with next_free_name)
  std::string token;
};

// Whether the page may write at a resolved path (judged again for every name next_free_name tries).
using WriteAdmits = std::function<bool(const std::string& resolved)>;

// Called on worker threads: each may wait for the disk.
class FileTransfers {
 public:
  virtual ~FileTransfers() = default;
  // Opens the resolved `path` for reading and offers it once, for a while.
  virtual Result<ReadOffer> offer_read(const std::string& path) = 0;
  // Opens a write handle: the contents go to a private file beside the target until close.
  virtual Result<OpenedWrite> open_write(const std::string& path, const WriteOptions& options,
                                         const WriteAdmits& admits) = 0;
  // Puts the written file in place, or with `discard` removes it (and a reserved name), leaving
  // any previous file as it was.
  virtual Status close_write(std::uint64_t rid, bool discard) = 0;
  // Saves `bytes` as a new file with `mode` (less any execute bit) under the first free name of `path` (as a write with
  // next_free_name picks it), replacing nothing that is there or appears meanwhile. Returns the
  // path written.
  virtual Result<std::string> save_new(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                       std::uint32_t mode) = 0;
};

}  // namespace vyt
