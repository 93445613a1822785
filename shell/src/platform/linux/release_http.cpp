/*
 * Performs the updater's two kinds of GET, blocking the calling thread. Both methods install a
 * private main context, let send open the exchange, and then read the body in blocks until a read
 * returns zero. They differ in what they do with the answer: the manifest is collected in memory
 * up to a limit and returned with its status, while a download requires a 2xx status and passes
 * each block on without keeping it.
 */
#include "platform/linux/release_http.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/gobject_ptr.h"
#include "updater/updater.h"

namespace vyt::linux_platform {
namespace {

// A manifest is a few hundred bytes; an endpoint that sends megabytes is not one.
constexpr std::size_t kManifestLimit = 1024 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;

// The calling thread's own main context while a request runs, so libsoup's sources never land
// in the UI thread's.
class ThreadContext {
 public:
  // Pushing and popping must happen on the same thread and nest like a stack, so this lives only
  // as a local variable.
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  GMainContext* context_;
};

// Takes ownership of error and frees it on return; a null error gives the "unknown error" text.
std::string failure_text(GError* error, unsigned timeout_seconds, const std::string& url) {
  GErrorPtr owned(error);
  if (owned && g_error_matches(owned.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return "the request to " + url + " timed out: nothing arrived for " + std::to_string(timeout_seconds) + " s";
  }
  return "the request to " + url + " failed: " + (owned ? owned->message : "unknown error");
}

// One GET: the session, the message and the answer's body stream.
struct Exchange {
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
};

// Returns once the response headers are in; the body is still to be read from the stream. An HTTP
// error status such as 404 is a success here, left to the callers to judge.
Result<Exchange> send(const std::string& url, const char* accept, unsigned timeout_seconds) {
  Exchange x;
  x.session = GObjectPtr<SoupSession>::adopt(
      soup_session_new_with_options("timeout", timeout_seconds, "user-agent", "vyt-assistant-updater", nullptr));
  // The body is taken as sent: a Content-Length must count the bytes that arrive.
  soup_session_remove_feature_by_type(x.session.get(), SOUP_TYPE_CONTENT_DECODER);
  // The result is null when the address does not parse, which has to be caught before the headers
  // are touched.
  x.message = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
  if (!x.message) return Result<Exchange>::failure("not a usable address: " + url);
  soup_message_headers_replace(soup_message_get_request_headers(x.message.get()), "Accept", accept);
  GError* error = nullptr;
  x.body = GObjectPtr<GInputStream>::adopt(soup_session_send(x.session.get(), x.message.get(), nullptr, &error));
  if (!x.body) return Result<Exchange>::failure(failure_text(error, timeout_seconds, url));
  return x;
}

}  // namespace

// Zero or a negative timeout becomes 1 second. The clamp comes before the cast, because a negative
// count would turn into a huge unsigned number.
SoupReleaseHttp::SoupReleaseHttp(std::chrono::seconds timeout)
    : timeout_seconds_(static_cast<unsigned>(std::max<std::chrono::seconds::rep>(1, timeout.count()))) {}

Result<HttpAnswer> SoupReleaseHttp::get_manifest(const std::string& url) {
  // Declared before the exchange so that it is destroyed after it: the session goes away while its
  // context still exists.
  ThreadContext own_context;
  auto exchange = send(url, "application/json", timeout_seconds_);
  if (!exchange) return Result<HttpAnswer>::failure(exchange.error());
  Exchange& x = exchange.value();
  HttpAnswer answer;
  // Handed on unjudged, so the caller must check the status before it trusts the body as a
  // manifest.
  answer.status = soup_message_get_status(x.message.get());
  std::array<char, kReadSize> buf;
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(x.body.get(), buf.data(), buf.size(), nullptr, &error);
    if (n < 0) return Result<HttpAnswer>::failure(failure_text(error, timeout_seconds_, url));
    if (n == 0) break;
    // Checked before appending, so the body never exceeds the limit: with 1,048,000 bytes held, a
    // block of 576 is accepted and one of 577 fails.
    if (answer.body.size() + static_cast<std::size_t>(n) > kManifestLimit) {
      return Result<HttpAnswer>::failure("the answer of " + url + " is too large for a release JSON");
    }
    answer.body.append(buf.data(), static_cast<std::size_t>(n));
  }
  return answer;
}

// A failure in mid-stream comes after earlier blocks were already handed over, so the caller must
// drop what it gathered when this fails.
Status SoupReleaseHttp::download(const std::string& url, const ChunkHandler& on_chunk) {
  ThreadContext own_context;
  auto exchange = send(url, "application/octet-stream", timeout_seconds_);
  if (!exchange) return fail(exchange.error());
  Exchange& x = exchange.value();
  const unsigned status = soup_message_get_status(x.message.get());
  if (status < 200 || status > 299) {
    // The status's own name, not whatever phrase the server chose to send.
    const char* phrase = soup_status_get_phrase(status);
    if (!phrase || !*phrase) phrase = soup_message_get_reason_phrase(x.message.get());
    return fail(updater::download_status_text(status, phrase ? phrase : ""));
  }
  const char* length = soup_message_headers_get_one(soup_message_get_response_headers(x.message.get()), "Content-Length");
  // The header's text, not parsed here. It points into the message's headers and is valid only
  // while the exchange lives.
  const std::optional<std::string_view> announced = length ? std::optional<std::string_view>(length) : std::nullopt;
  std::vector<std::uint8_t> buf(kReadSize);
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(x.body.get(), buf.data(), buf.size(), nullptr, &error);
    if (n < 0) return fail(failure_text(error, timeout_seconds_, url));
    if (n == 0) break;
    // The span refers to buf, which the next read overwrites, so the handler must use or copy the
    // bytes before it returns. An empty body makes no call at all.
    on_chunk(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)), announced);
  }
  return ok_status();
}

}  // namespace vyt::linux_platform
