/*
 * Answers web view requests whose path starts with the transfer prefix, taking the rest of the
 * path as a token. A GET without a query streams the whole file, a GET with one is read on a
 * worker and answered back on the UI thread, and a POST is handed to the write queue, which
 * answers through a callback. Each route ends in the same response builder, and a request answered
 * later is kept alive by a retained reference.
 */
#include "platform/linux/transfer_scheme.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/scheme_headers.h"

namespace vyt::linux_platform {
namespace {

// Reads of the file go to a worker a megabyte at a time, not a few kilobytes per round trip.
constexpr gsize kReadBuffer = 1 << 20;

// The caller keeps its own reference to the body stream and drops it afterwards; the response
// holds another for as long as WebKit reads.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, GInputStream* body, gint64 length,
             const char* content_type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = scheme_response_headers(content_type, length);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_text(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& text) {
  // g_bytes_new copies the text, so the string may go away before WebKit has read the stream.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  respond(request, status, reason, body, static_cast<gint64>(text.size()), "text/plain; charset=utf-8");
  g_object_unref(body);
  g_bytes_unref(bytes);
}

// Reads a piece of a read on a worker and answers with it: the page reads a large file piece by
// piece, so that WebKit, which takes a body as fast as it comes, never holds much more than one.
void serve_piece(WebKitURISchemeRequest* request, PosixFileTransfers& transfers, TaskPool& tasks,
                 const std::string& token, std::string_view query) {
  // The query is parsed before any work is queued, so a malformed one costs no worker and does not
  // touch the transfer.
  const auto asked = parse_piece_query(query);
  if (!asked) {
    respond_text(request, 400, "Bad Request", asked.error());
    return;
  }
  auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  // The task holds references to the transfers and the pool, so both must outlive it; the token
  // and the piece are copied because the caller's strings are gone by then.
  tasks.spawn([&transfers, &tasks, held, token, piece = asked.value()] {
    // The outcome has two layers: an empty optional becomes 404, a failed result 500 with its
    // text. The shared pointer lets the copyable std::function carry the data to the UI thread
    // without copying the bytes.
    auto read = std::make_shared<std::optional<Result<std::vector<std::uint8_t>>>>(transfers.read_piece(token, piece));
    tasks.post_to_ui([held, read] {
      if (!*read) return respond_text(held.get(), 404, "Not Found", "");
      if (!**read) return respond_text(held.get(), 500, "Internal Server Error", (*read)->error());
      // The vector moves to the heap and GBytes deletes it with its last reference, so the piece
      // is not copied again.
      auto* bytes = new std::vector<std::uint8_t>(std::move(**read).value());
      GBytes* body_bytes = g_bytes_new_with_free_func(
          bytes->data(), bytes->size(), +[](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
      GInputStream* body = g_memory_input_stream_new_from_bytes(body_bytes);
      respond(held.get(), 200, "OK", body, static_cast<gint64>(g_bytes_get_size(body_bytes)), "application/octet-stream");
      g_object_unref(body);
      g_bytes_unref(body_bytes);
    });
  });
}

}  // namespace

bool serve_transfer_request(WebKitURISchemeRequest* request, PosixFileTransfers& transfers, WriteRequests& writes,
                            TaskPool& tasks) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path ? raw_path : "";
  // substr clamps to the path's length, so a path shorter than the prefix just fails to match.
  if (path.substr(0, std::strlen(kTransferPathPrefix)) != kTransferPathPrefix) return false;
  const std::string token(path.substr(std::strlen(kTransferPathPrefix)));
  const char* raw_method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method = raw_method ? raw_method : "GET";

  if (method == "GET") {
    const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
    const std::string_view uri = raw_uri ? raw_uri : "";
    // The query comes from the full URI: "...?offset=0&length=10" passes on "offset=0&length=10".
    // Even an empty query after the mark takes this route, not the whole-file one.
    if (const std::size_t mark = uri.find('?'); mark != std::string_view::npos) {
      serve_piece(request, transfers, tasks, token, uri.substr(mark + 1));
      return true;
    }
    auto read = transfers.take_read(token);
    if (!read) {
      respond_text(request, 404, "Not Found", "");
      return true;
    }
    // release() gives the descriptor up and TRUE makes the stream close it, so it has one owner
    // throughout.
    GInputStream* file = g_unix_input_stream_new(read->fd.release(), TRUE);
    GInputStream* buffered = g_buffered_input_stream_new_sized(file, kReadBuffer);
    respond(request, 200, "OK", buffered, static_cast<gint64>(read->size), "application/octet-stream");
    g_object_unref(buffered);
    g_object_unref(file);
    return true;
  }
  if (method == "POST" && transfers.is_write_token(token)) {
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    // The callback owns a reference to the request, so the answer can be given after this function
    // has returned.
    writes.submit(token, std::move(body), [held](Status outcome) {
      if (outcome) {
        GInputStream* empty = g_memory_input_stream_new();
        respond(held.get(), 204, "No Content", empty, 0, "text/plain");
        g_object_unref(empty);
      } else {
        respond_text(held.get(), 500, "Internal Server Error", outcome.error());
      }
    });
    return true;
  }
  respond_text(request, 404, "Not Found", "");
  return true;
}

}  // namespace vyt::linux_platform
