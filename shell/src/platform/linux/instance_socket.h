#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {

// One instance per user: the running instance listens on a Unix socket named from the
// identifier; a later start connects, hands over one line and ends once it is answered.

// `$XDG_RUNTIME_DIR/<identifier>.sock`, or `/tmp/<identifier>-<uid>.sock` without a runtime folder.
std::string instance_socket_path(const std::string& identifier);

enum class HandOver {
  Delivered,   // a running instance took the line (or is alive but did not answer in time)
  NoInstance,  // nothing listens: no socket file, or a stale one
};

// Sends `line` (ended by "\n") to the instance listening at `path` and waits up to `reply_timeout_ms` for its answer.
HandOver hand_over(const std::string& path, const std::string& line, int reply_timeout_ms);

class InstanceListener;

// The start-up check: hands `line` over to a running instance, or else becomes the instance that
// listens. Starts at the same moment take turns through a lock file beside the socket, so a
// socket that is bound but not yet listening is never taken for a stale one.
struct InstanceClaim {
  enum class Kind { HandedOver, Listening, Failed } kind = Kind::Failed;
  std::unique_ptr<InstanceListener> listener;  // Listening only
  std::string error;                           // Failed only
};
InstanceClaim claim_instance(const std::string& path, const std::string& line, int reply_timeout_ms,
                             std::function<void(const std::string& line)> on_message);

class InstanceListener {
 public:
  using OnMessage = std::function<void(const std::string& line)>;

  struct Outcome {
    std::unique_ptr<InstanceListener> listener;  // set when listening
    bool live_peer = false;                      // another instance listens at the path already
    std::string error;
  };

  // Listens at `path` (created 0600), replacing a stale socket file. Each hand-over is read on the
  // thread-default main context, passed to `on_message`, and only then answered, so the sender
  // ends after the hand-over was handled.
  static Outcome listen(const std::string& path, OnMessage on_message);

  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();  // stops listening and removes the socket file if it is still ours

 private:
  InstanceListener(std::string path, ino_t inode, OnMessage on_message);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

  std::string path_;
  ino_t inode_;
  std::shared_ptr<OnMessage> handler_;  // reads still in flight hold it weakly
  GObjectPtr<GSocketService> service_;
};

}  // namespace vyt::linux_platform
