#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {

// One instance per user: the running instance listens on a Unix socket named from the
// identifier; a later start connects, hands over one line and ends once it is answered.

// `$XDG_RUNTIME_DIR/<identifier>.sock`; without a usable runtime folder the same name in the
// user's own cache folder (`$XDG_CACHE_HOME`, else `~/.cache`), created 0700 when missing.
std::string instance_socket_path(const std::string& identifier);

enum class HandOver {
  Delivered,   // a running instance took the line (or is alive but did not answer in time)
  NoInstance,  // nothing listens: no socket file, or a stale one
};

// Sends `line` (ended by "\n") to the instance listening at `path` and waits up to `reply_timeout_ms` for its answer.
HandOver hand_over(const std::string& path, const std::string& line, int reply_timeout_ms);

class InstanceListener;
struct ListenerState;

// What one local process can make the running instance hold: a connection that has not sent its
// whole line within `idle_timeout` is closed, and beyond `max_connections` open ones further
// connections wait unaccepted in the socket's backlog until one ends.
struct ListenerLimits {
  std::chrono::milliseconds idle_timeout{5000};
  std::size_t max_connections = 16;
};

// The start-up check: hands `line` over to a running instance, or else becomes the instance that
// listens. Starts at the same moment take turns through a lock file beside the socket, so a
// socket that is bound but not yet listening is never taken for a stale one.
struct InstanceClaim {
  enum class Kind { HandedOver, Listening, Failed } kind = Kind::Failed;
  std::unique_ptr<InstanceListener> listener;  // Listening only
  std::string error;                           // Failed only
};
InstanceClaim claim_instance(const std::string& path, const std::string& line, int reply_timeout_ms,
                             std::function<void(const std::string& line)> on_message, ListenerLimits limits = {});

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
  static Outcome listen(const std::string& path, OnMessage on_message, ListenerLimits limits = {});

  // Connections accepted and not yet answered or dropped.
  std::size_t open_connections() const;

  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();  // stops listening and removes the socket file if it is still ours

 private:
  InstanceListener(std::string path, ino_t inode, OnMessage on_message, ListenerLimits limits);
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject*, gpointer self);

  std::string path_;
  ino_t inode_;
  std::shared_ptr<ListenerState> state_;  // reads still in flight hold it weakly
  GObjectPtr<GSocketService> service_;
};

}  // namespace vyt::linux_platform
