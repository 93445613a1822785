#include "platform/linux/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// One connection of a later start: its line is read up to the first "\n" (or until it grows
// too long to be a hand-over), handled, and answered.
struct Pending {
  GObjectPtr<GSocketConnection> connection;
  std::weak_ptr<InstanceListener::OnMessage> on_message;
  std::string line;
  char buffer[4096];
};

void read_more(std::unique_ptr<Pending> pending);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n <= 0) return;  // the peer went away before it finished its line
  pending->line.append(pending->buffer, static_cast<std::size_t>(n));
  auto end = pending->line.find('\n');
  if (end == std::string::npos) {
    if (pending->line.size() <= kMaxHandoverLine) read_more(std::move(pending));
    return;
  }
  if (end > kMaxHandoverLine) return;
  pending->line.resize(end);
  if (auto handler = pending->on_message.lock()) (*handler)(pending->line);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(pending->connection.get()));
  // A few bytes into a local socket whose peer is reading: this does not block.
  g_output_stream_write_all(out, kHandoverAck.data(), kHandoverAck.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(pending->connection.get()), nullptr, nullptr);
}

void read_more(std::unique_ptr<Pending> pending) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(pending->connection.get()));
  char* buffer = pending->buffer;
  g_input_stream_read_async(in, buffer, sizeof pending->buffer, G_PRIORITY_DEFAULT, nullptr, on_read,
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

InstanceListener::InstanceListener(std::string path, ino_t inode, OnMessage on_message)
    : path_(std::move(path)), inode_(inode), handler_(std::make_shared<OnMessage>(std::move(on_message))) {}

InstanceListener::Outcome InstanceListener::listen(const std::string& path, OnMessage on_message) {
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
  std::unique_ptr<InstanceListener> listener(new InstanceListener(path, st.st_ino, std::move(on_message)));
  listener->service_ = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(listener->service_.get()), socket.get(), nullptr, &error)) {
    out.error = take_error_text(error, "cannot listen on the instance socket");
    return out;  // the listener's destructor removes the socket file
  }
  g_signal_connect(listener->service_.get(), "incoming", G_CALLBACK(on_incoming), listener.get());
  g_socket_service_start(listener->service_.get());
  out.listener = std::move(listener);
  return out;
}

gboolean InstanceListener::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* listener = static_cast<InstanceListener*>(self);
  auto pending = std::make_unique<Pending>();
  pending->connection = GObjectPtr<GSocketConnection>::retain(connection);
  pending->on_message = listener->handler_;
  read_more(std::move(pending));
  return TRUE;
}

InstanceListener::~InstanceListener() {
  if (service_) {
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

InstanceClaim claim_instance(const std::string& path, const std::string& line, int reply_timeout_ms,
                             std::function<void(const std::string& line)> on_message) {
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
  auto listening = InstanceListener::listen(path, std::move(on_message));
  if (!listening.listener) {
    claim.error = listening.error;
    return claim;
  }
  claim.kind = InstanceClaim::Kind::Listening;
  claim.listener = std::move(listening.listener);
  return claim;  // closing the lock lets the next start look
}

}  // namespace vyt::linux_platform
