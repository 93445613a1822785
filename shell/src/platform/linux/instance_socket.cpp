#include "platform/linux/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "instance/handover.h"
#include "platform/linux/os_error.h"
#include "platform/linux/unique_fd.h"

namespace vyt::linux_platform {
namespace {

bool make_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A connected socket to `path`, or -1 with errno set.
int connect_to(const std::string& path) {
  sockaddr_un addr;
  if (!make_address(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return -1;
  while (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) return -1;
  }
  return fd.release();
}

bool send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits for the listener's answer: its first byte, or the connection's end.
void await_reply(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r > 0) {
    char c;
    while (::recv(fd, &c, 1, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

// What the listener and the connections it reads share. Connections hold it weakly: one still
// being read when the listener goes away finds it gone.
struct ListenerState {
  InstanceListener::OnMessage on_message;
  ListenerLimits limits;
  GSocketService* service = nullptr;  // the listener's own
  std::size_t open = 0;
  bool paused = false;                  // not accepting: the limit of open connections is reached
  std::set<GCancellable*> reading;      // one per open connection, cancelled when the listener ends
};

namespace {

struct SourceCloser {
  void operator()(GSource* s) const {
    g_source_destroy(s);  // harmless when it has run out already
    g_source_unref(s);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceCloser>;

// One connection of a later start: its line is read up to the first "\n" (or until it grows
// too long to be a hand-over), handled, and answered. It counts against the listener's limit
// until it is dropped, at the latest when its time runs out.
struct Pending {
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  SourcePtr deadline;
  std::weak_ptr<ListenerState> listener;
  std::string line;
  char buffer[4096];

  ~Pending() {
    auto state = listener.lock();
    if (!state) return;
    state->reading.erase(cancellable.get());
    --state->open;
    if (state->paused && state->open < state->limits.max_connections) {
      state->paused = false;
      g_socket_service_start(state->service);
    }
  }
};

void read_more(std::unique_ptr<Pending> pending);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n <= 0) return;  // the peer went away before it finished its line, or its time ran out
  pending->line.append(pending->buffer, static_cast<std::size_t>(n));
  auto end = pending->line.find('\n');
  if (end == std::string::npos) {
    if (pending->line.size() <= kMaxHandoverLine) read_more(std::move(pending));
    return;
  }
  if (end > kMaxHandoverLine) return;
  pending->line.resize(end);
  auto state = pending->listener.lock();
  if (!state) return;
  state->on_message(pending->line);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(pending->connection.get()));
  // A few bytes into a local socket whose peer is reading: this does not block.
  g_output_stream_write_all(out, kHandoverAck.data(), kHandoverAck.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(pending->connection.get()), nullptr, nullptr);
}

void read_more(std::unique_ptr<Pending> pending) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(pending->connection.get()));
  char* buffer = pending->buffer;
  GCancellable* cancellable = pending->cancellable.get();
  g_input_stream_read_async(in, buffer, sizeof pending->buffer, G_PRIORITY_DEFAULT, cancellable, on_read,
                            pending.release());
}

}  // namespace

std::string instance_socket_path(const std::string& identifier) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    return vyt::instance_socket_path(runtime, identifier);
  }
  // Without a runtime folder, the user's own cache folder: a name in /tmp could be taken first by
  // another user, who would then receive this user's hand-overs or block the lock file.
  const std::string cache = g_get_user_cache_dir();
  g_mkdir_with_parents(cache.c_str(), 0700);
  return vyt::instance_socket_path(cache, identifier);
}

HandOver hand_over(const std::string& path, const std::string& line, int reply_timeout_ms) {
  UniqueFd fd(connect_to(path));
  if (fd.get() < 0) return HandOver::NoInstance;
  // Connected means an instance runs: even if it cannot be told, a second one must not start.
  if (send_all(fd.get(), line)) await_reply(fd.get(), reply_timeout_ms);
  return HandOver::Delivered;
}

InstanceListener::InstanceListener(std::string path, ino_t inode, OnMessage on_message, ListenerLimits limits)
    : path_(std::move(path)), inode_(inode), state_(std::make_shared<ListenerState>()) {
  state_->on_message = std::move(on_message);
  state_->limits = limits;
}

std::size_t InstanceListener::open_connections() const { return state_->open; }

InstanceListener::Outcome InstanceListener::listen(const std::string& path, OnMessage on_message, ListenerLimits limits) {
  Outcome out;
  sockaddr_un addr;
  if (!make_address(path, addr)) {
    out.error = os_error_text(path, ENAMETOOLONG);
    return out;
  }
  UniqueFd fd;
  for (int attempt = 0;; ++attempt) {
    fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
      out.error = os_error_text(path, errno);
      return out;
    }
    // The socket file is born 0600; start-up does this before any other thread could create files.
    mode_t old_mask = ::umask(0177);
    int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int bind_errno = errno;
    ::umask(old_mask);
    if (bound == 0) break;
    if (bind_errno != EADDRINUSE || attempt > 0) {
      out.error = os_error_text(path, bind_errno);
      return out;
    }
    UniqueFd probe(connect_to(path));
    if (probe.get() >= 0) {
      out.live_peer = true;
      out.error = path + ": another instance listens here";
      return out;
    }
    if (errno != ECONNREFUSED || ::unlink(path.c_str()) != 0) {  // only a stale socket file is removed
      out.error = os_error_text(path, errno);
      return out;
    }
  }
  struct stat st {};
  if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &st) != 0 || ::listen(fd.get(), 8) != 0) {
    out.error = os_error_text(path, errno);
    ::unlink(path.c_str());
    return out;
  }
  GError* error = nullptr;
  auto socket = GObjectPtr<GSocket>::adopt(g_socket_new_from_fd(fd.get(), &error));
  if (!socket) {
    out.error = take_error_text(error, "cannot listen on the instance socket");
    ::unlink(path.c_str());
    return out;
  }
  fd.release();  // the GSocket owns it now
  std::unique_ptr<InstanceListener> listener(new InstanceListener(path, st.st_ino, std::move(on_message), limits));
  listener->service_ = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  listener->state_->service = listener->service_.get();
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(listener->service_.get()), socket.get(), nullptr, &error)) {
    out.error = take_error_text(error, "cannot listen on the instance socket");
    return out;  // the listener's destructor removes the socket file
  }
  g_signal_connect(listener->service_.get(), "incoming", G_CALLBACK(on_incoming), listener.get());
  g_socket_service_start(listener->service_.get());
  out.listener = std::move(listener);
  return out;
}

gboolean InstanceListener::on_incoming(GSocketService* service, GSocketConnection* connection, GObject*,
                                       gpointer self) {
  const std::shared_ptr<ListenerState>& state = static_cast<InstanceListener*>(self)->state_;
  auto pending = std::make_unique<Pending>();
  pending->connection = GObjectPtr<GSocketConnection>::retain(connection);
  pending->listener = state;
  state->reading.insert(pending->cancellable.get());
  ++state->open;
  // At the limit, further starts wait in the socket's backlog, holding none of our descriptors,
  // until a connection ends.
  if (state->open >= state->limits.max_connections && !state->paused) {
    state->paused = true;
    g_socket_service_stop(service);
  }
  // Whoever connects and does not finish a line in time is dropped: cancelling the read ends it.
  const auto ms = std::max<std::chrono::milliseconds::rep>(state->limits.idle_timeout.count(), 0);
  pending->deadline.reset(g_timeout_source_new(static_cast<guint>(std::min<std::chrono::milliseconds::rep>(ms, G_MAXUINT))));
  g_source_set_callback(
      pending->deadline.get(),
      +[](gpointer cancellable) -> gboolean {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(pending->cancellable.get()), g_object_unref);
  g_source_attach(pending->deadline.get(), g_main_context_get_thread_default());
  read_more(std::move(pending));
  return TRUE;
}

InstanceListener::~InstanceListener() {
  if (service_) {
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  }
  // Connections still being read end with the listener instead of when their time runs out.
  const std::set<GCancellable*> reading = std::move(state_->reading);
  state_.reset();
  for (GCancellable* c : reading) g_cancellable_cancel(c);
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

InstanceClaim claim_instance(const std::string& path, const std::string& line, int reply_timeout_ms,
                             std::function<void(const std::string& line)> on_message, ListenerLimits limits) {
  InstanceClaim claim;
  const std::string lock_path = path + ".lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) {
    claim.error = os_error_text(lock_path, errno);
    return claim;
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      claim.error = os_error_text(lock_path, errno);
      return claim;
    }
  }
  if (hand_over(path, line, reply_timeout_ms) == HandOver::Delivered) {
    claim.kind = InstanceClaim::Kind::HandedOver;
    return claim;
  }
  auto listening = InstanceListener::listen(path, std::move(on_message), limits);
  if (!listening.listener) {
    claim.error = listening.error;
    return claim;
  }
  claim.kind = InstanceClaim::Kind::Listening;
  claim.listener = std::move(listening.listener);
  return claim;  // closing the lock lets the next start look
}

}  // namespace vyt::linux_platform
