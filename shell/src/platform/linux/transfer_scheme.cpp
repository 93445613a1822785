#include "platform/linux/transfer_scheme.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/scheme_headers.h"

namespace vyt::linux_platform {
namespace {

// Reads of the file go to a worker a megabyte at a time, not a few kilobytes per round trip.
constexpr gsize kReadBuffer = 1 << 20;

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
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  respond(request, status, reason, body, static_cast<gint64>(text.size()), "text/plain; charset=utf-8");
  g_object_unref(body);
  g_bytes_unref(bytes);
}

}  // namespace

bool serve_transfer_request(WebKitURISchemeRequest* request, PosixFileTransfers& transfers, WriteRequests& writes) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path ? raw_path : "";
  if (path.substr(0, std::strlen(kTransferPathPrefix)) != kTransferPathPrefix) return false;
  const std::string token(path.substr(std::strlen(kTransferPathPrefix)));
  const char* raw_method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method = raw_method ? raw_method : "GET";

  if (method == "GET") {
    auto read = transfers.take_read(token);
    if (!read) {
      respond_text(request, 404, "Not Found", "");
      return true;
    }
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
