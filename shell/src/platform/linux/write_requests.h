#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>

#include <gio/gio.h>

#include "core/result.h"
#include "platform/linux/file_transfers.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/task_pool.h"

namespace vyt::linux_platform {

// The bodies the page posts to write handles. A body is read in pieces on the UI thread's main
// loop, never whole, and each piece is written on a worker before the next is read; the requests
// of one handle are taken one after the other, in the order they came. Meanwhile the main loop
// runs, so other calls are answered. UI thread only.
class WriteRequests {
 public:
  static constexpr gsize kPieceBytes = 1 << 20;
  using Done = std::function<void(Status)>;

  WriteRequests(PosixFileTransfers& transfers, TaskPool& tasks) : transfers_(transfers), tasks_(tasks) {}
  WriteRequests(const WriteRequests&) = delete;
  WriteRequests& operator=(const WriteRequests&) = delete;

  // Appends `body` (null: an empty body) to the handle of `token`; `done` gets the outcome.
  void submit(const std::string& token, GObjectPtr<GInputStream> body, Done done);

 private:
  struct Request {
    GObjectPtr<GInputStream> body;
    Done done;
  };
  void read_piece(const std::string& token);
  void on_piece(const std::string& token, GBytes* piece, std::string error);
  void finish(const std::string& token, Status outcome);

  PosixFileTransfers& transfers_;
  TaskPool& tasks_;
  std::map<std::string, std::deque<Request>> queues_;  // the front of each is being written
};

}  // namespace vyt::linux_platform
