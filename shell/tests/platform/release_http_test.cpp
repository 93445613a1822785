// The updater's requests against a small HTTP server of the test's own on loopback.
#include "platform/linux/release_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "updater/updater.h"

namespace {

using namespace std::chrono_literals;
using vyt::linux_platform::SoupReleaseHttp;

// A server that answers each connection on a thread of its own with `respond(request, fd)`.
class TestServer {
 public:
  using Responder = std::function<void(const std::string& request, int fd)>;

  explicit TestServer(Responder respond, bool accept = true) : respond_(std::move(respond)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one, so servers of several tests do
    // not collide. getsockname then tells which port it was, in network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    // A server that never accepts still completes the handshake in the kernel, then says nothing.
    if (accept) thread_ = std::thread([this] { serve(); });
  }
  ~TestServer() {
    // The shutdown wakes the accepting thread, whose accept4 then fails and ends serve(). That
    // thread is joined first because it alone adds to connections_. Joining the rest waits for
    // each responder, so a responder that blocks must be released before its server is destroyed.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
    for (auto& t : connections_) t.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy made under the lock, since connection threads may still be adding requests.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
  }

  // send may take only part of the data, so it is repeated from where it stopped. With
  // MSG_NOSIGNAL a client that has hung up gives an error instead of a SIGPIPE, and the rest is
  // then dropped.
  static void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      connections_.emplace_back([this, client] {
        std::string request;
        char buf[4096];
        // The empty line ends the head of a request, and the GET requests of these tests have no
        // body after it. If the client closes early, what came so far is recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(client, buf, sizeof buf, 0);
          if (n <= 0) break;
          request.append(buf, static_cast<std::size_t>(n));
        }
        {
          // Recorded before the answer is sent, so a test that has its answer finds the request in
          // requests(). The lock is let go before the responder runs, which may take long.
          std::lock_guard<std::mutex> lock(m_);
          requests_.push_back(request);
        }
        respond_(request, client);
        ::close(client);
      });
    }
  }

  Responder respond_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

// The length is counted from the body, so the two always agree. Extra headers go in as they are,
// and each must bring its own line end.
std::string answer(const std::string& status_line, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

// Whether the request has the header line, whatever the case of its name.
bool has_header(const std::string& request, const std::string& name, const std::string& value) {
  // Both sides are lowered, so the value is compared without regard to case as well. The line ends
  // around the wanted text make it match a whole header line: a longer name or a longer value is
  // not accepted.
  std::string lowered;
  for (char c : request) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string want;
  for (char c : name + ": " + value) want += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered.find("\r\n" + want + "\r\n") != std::string::npos;
}

TEST(SoupReleaseHttp, AsksForJsonAndPassesTheStatusAndBodyOn) {
  struct Case {
    std::string status_line, body;
    unsigned status;
  };
  for (const Case& c : std::vector<Case>{
           {"200 OK", "{\"version\":\"1.0.1\"}", 200}, {"204 No Content", "", 204}, {"500 Oops", "{}", 500}}) {
    // Plain names rather than structured bindings: clang 14 refuses those in a lambda's capture.
    const std::string& status_line = c.status_line;
    const std::string& body = c.body;
    const unsigned status = c.status;
    // A 204 answer carries neither a body nor a Content-Length, so it is written out by hand
    // instead of coming from answer().
    TestServer server([&](const std::string&, int fd) {
      TestServer::send_all(fd, status == 204 ? "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"
                                             : answer(status_line, body));
    });
    SoupReleaseHttp http;
    const auto got = http.get_manifest(server.url("/api/updates/linux/1.0.0"));
    // The 500 case must get here as well: for the manifest an error status is a result for the
    // caller to judge, not a failed request.
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value().status, status);
    EXPECT_EQ(got.value().body, body);
    const auto requests = server.requests();
    // Exactly one request, so a 500 is not quietly tried again.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /api/updates/linux/1.0.0 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_TRUE(has_header(requests[0], "Accept", "application/json")) << requests[0];
  }
}

// The updater over real requests: what one endpoint answers decides the check.
TEST(SoupReleaseHttp, TheUpdaterChecksThroughIt) {
  // The part that the complete manifests share. Each case puts its version in front of it and
  // closes the object.
  const std::string download = R"("url":"https://dl.example/p","signature":"c2ln")";
  struct Case {
    const char* name;
    std::string reply;  // the whole HTTP answer
    std::optional<std::string> offered;
    std::string failure;
  };
  // The running version is 1.0.0. By semantic versioning 1.0.1-beta.2 comes before 1.0.1 but after
  // 1.0.0, so the pre-release is offered, while 0.9.0 and an equal 1.0.0 are not. An empty failure
  // text means that the check must succeed.
  const std::vector<Case> cases = {
      {"204", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", std::nullopt, ""},
      {"newer", answer("200 OK", "{\"version\":\"1.0.1\"," + download + "}"), "1.0.1", ""},
      {"older", answer("200 OK", "{\"version\":\"0.9.0\"," + download + "}"), std::nullopt, ""},
      {"equal", answer("200 OK", "{\"version\":\"1.0.0\"," + download + "}"), std::nullopt, ""},
      {"pre-release", answer("200 OK", "{\"version\":\"1.0.1-beta.2\"," + download + "}"), "1.0.1-beta.2", ""},
      {"malformed", answer("200 OK", "{\"version\":"), std::nullopt, "invalid release JSON: the answer is not JSON"},
      {"500", answer("500 Internal Server Error", "{}"), std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
  };
  for (const Case& c : cases) {
    TestServer server([&](const std::string&, int fd) { TestServer::send_all(fd, c.reply); });
    SoupReleaseHttp http;
    const std::string pubkey =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0JGMUNGQzE3NUI1RjYwQwpSV1FNOXJWMXdjL3hPOG5TbXJweWhlUU5OU1lwY2l0MmV1bTlJRXdDWVZCMUxxeVA5OHdCNTMvZgo=";
    // The placeholders in the address are filled in by the updater. The request seen by the server
    // must read linux and 1.0.0 in their places.
    const auto updater =
        vyt::updater::Updater::build({{server.url("/api/updates/{{target}}/{{current_version}}")}, pubkey, "1.0.0"}, http);
    ASSERT_TRUE(updater.ok()) << updater.error();
    const auto checked = updater.value().check();
    if (!c.failure.empty()) {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), c.failure) << c.name;
      continue;
    }
    ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    // A successful check without an update holds an empty optional. It is turned into an optional
    // text so that both outcomes compare with the case in one step.
    EXPECT_EQ(checked.value() ? std::optional(checked.value()->version.to_string()) : std::nullopt, c.offered) << c.name;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /api/updates/linux/1.0.0 ", 0), 0u);
  }
}

TEST(SoupReleaseHttp, ADownloadThatIsNotOkFailsWithItsStatus) {
  // The server's own phrase differs from the standard one on purpose. The expected message says
  // "Not Found", so its words come from the status code and not from the server's line.
  TestServer server([](const std::string&, int fd) { TestServer::send_all(fd, answer("404 Gone Fishing", "{\"error\":1}")); });
  SoupReleaseHttp http;
  int chunks = 0;
  const auto status = http.download(server.url("/p"), [&](auto, auto) { ++chunks; });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "`Download request failed with status: 404 Not Found`");
  // The JSON body of the error answer must not be handed on as if it were part of a package.
  EXPECT_EQ(chunks, 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(has_header(server.requests()[0], "Accept", "application/octet-stream")) << server.requests()[0];
}

// The server sends the next piece only once the client has reported every byte before it, so the
// pieces the client sees are the ones sent.
class Handshake {
 public:
  // Counts a running total, so a report that comes before the server starts to wait is not lost.
  void reported(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_);
    seen_ += bytes;
    cv_.notify_all();
  }
  bool wait_for(std::size_t bytes) {
    std::unique_lock<std::mutex> lock(m_);
    // False after 20 seconds without enough bytes, so a client that stops reporting fails the test
    // instead of blocking the server's thread for good.
    return cv_.wait_for(lock, 20s, [&] { return seen_ >= bytes; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t seen_ = 0;
};

TEST(SoupReleaseHttp, ReportsEachPieceAsItArrivesWithAndWithoutALength) {
  // The pieces add up to 10,000 bytes, the length announced in the first framing.
  const std::vector<std::size_t> sizes = {4096, 4096, 1808};
  enum class Framing { Length, UntilClose, Chunked };
  for (const Framing framing : {Framing::Length, Framing::UntilClose, Framing::Chunked}) {
    // Declared before the server, so it is destroyed after it: the server's destructor joins the
    // connection threads, which use the handshake.
    Handshake handshake;
    TestServer server([&](const std::string&, int fd) {
      TestServer::send_all(fd, framing == Framing::Length    ? "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n"
                               : framing == Framing::Chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                             : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      std::size_t sent = 0;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string piece(sizes[i], static_cast<char>('a' + i));
        if (framing == Framing::Chunked) {
          char head[32];
          // A chunk starts with its size in hexadecimal: 4096 is written as 1000 and 1808 as 710.
          std::snprintf(head, sizeof head, "%zx\r\n", piece.size());
          TestServer::send_all(fd, head + piece + "\r\n");
        } else {
          TestServer::send_all(fd, piece);
        }
        sent += piece.size();
        if (!handshake.wait_for(sent)) return;
      }
      // A chunk of size zero marks the end of a chunked body. The framing without a length needs
      // no mark, because the server closes the connection when this function returns.
      if (framing == Framing::Chunked) TestServer::send_all(fd, "0\r\n\r\n");
    });
    SoupReleaseHttp http;
    std::vector<std::size_t> seen;
    std::vector<std::optional<std::string>> lengths;
    std::string body;
    const auto status = http.download(server.url("/p"), [&](std::span<const std::uint8_t> chunk,
                                                            std::optional<std::string_view> length) {
      seen.push_back(chunk.size());
      // The length is kept as a string of the test's own, so the comparison after the download
      // does not depend on what the view pointed at during the call.
      lengths.emplace_back(length ? std::optional<std::string>(*length) : std::nullopt);
      body.append(chunk.begin(), chunk.end());
      // Reported last, after the piece is stored, since this lets the server send the next one.
      handshake.reported(chunk.size());
    });
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(body, std::string(4096, 'a') + std::string(4096, 'b') + std::string(1808, 'c'));
    // The announced length comes with every piece, as the text of the header. Without a
    // Content-Length each piece comes with no value.
    EXPECT_EQ(lengths, std::vector<std::optional<std::string>>(
                           seen.size(), framing == Framing::Length ? std::optional<std::string>("10000") : std::nullopt));
    // A chunked body comes through libsoup's decoder, which cuts pieces where its buffer ends, so
    // only the plain bodies are bound to arrive piece for piece.
    if (framing != Framing::Chunked) {
      EXPECT_EQ(seen, sizes) << (framing == Framing::Length ? "length" : "until close");
    }
  }
}

TEST(SoupReleaseHttp, ADeadServerEndsInAFailureText) {
  std::mutex done_m;
  std::condition_variable done_cv;
  bool done = false;
  // Sends the start of the package, then nothing, until the test is over.
  auto stall = [&](const std::string&, int fd) {
    TestServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(100, 'x'));
    std::unique_lock<std::mutex> lock(done_m);
    done_cv.wait(lock, [&] { return done; });
  };
  TestServer stalling(stall);
  // Never accepted, so the responder does not run. The client can connect and send its request but
  // gets no byte back.
  TestServer silent([](const std::string&, int) {}, /*accept=*/false);
  // A timeout of one second, so that both silent servers are given up quickly.
  SoupReleaseHttp http(1s);

  const auto started = std::chrono::steady_clock::now();
  std::size_t received = 0;
  const auto stalled = http.download(stalling.url("/p"), [&](auto chunk, auto) { received += chunk.size(); });
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().find("timed out"), std::string::npos) << stalled.error();
  // The bytes that came before the stall were handed on, so a caller may hold part of a package
  // when the download fails.
  EXPECT_EQ(received, 100u);

  const auto unanswered = http.get_manifest(silent.url("/api/updates/linux/1.0.0"));
  ASSERT_FALSE(unanswered.ok());
  EXPECT_NE(unanswered.error().find("timed out"), std::string::npos) << unanswered.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << "each gives up after about a second";
  {
    // Lets the stalled responder return. The destructor of its server joins that thread at the end
    // of the test and would otherwise wait for it without end.
    std::lock_guard<std::mutex> lock(done_m);
    done = true;
  }
  done_cv.notify_all();
}

TEST(SoupReleaseHttp, NoServerOrACutAnswerIsAFailure) {
  std::string closed_url;
  {
    // Lives just long enough to be given a port. After the block nothing listens there, so a
    // connection to it is refused.
    TestServer gone([](const std::string&, int) {}, false);
    closed_url = gone.url("/p");
  }
  SoupReleaseHttp http;
  const auto refused = http.get_manifest(closed_url);
  ASSERT_FALSE(refused.ok());
  // Only the start is compared, as the reason after it is worded by the network library or the
  // system.
  EXPECT_EQ(refused.error().rfind("the request to " + closed_url + " failed: ", 0), 0u) << refused.error();

  // Sends 2000 of the 10,000 announced bytes, and then the connection is closed when the responder
  // returns.
  TestServer cut([](const std::string&, int fd) {
    TestServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(2000, 'x'));
  });
  std::size_t received = 0;
  const auto status = http.download(cut.url("/p"), [&](auto chunk, auto) { received += chunk.size(); });
  EXPECT_FALSE(status.ok()) << "a body shorter than announced is not a package";
  // An upper bound only: how much of the 2000 bytes is handed on before the cut is noticed is left
  // open.
  EXPECT_LE(received, 2000u);
}

}  // namespace
