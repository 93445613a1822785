#pragma once
#include <glib.h>
#include <libsoup/soup.h>

namespace vyt::linux_platform {

// The headers every response of the app's scheme starts from. WebKit's content-type argument
// alone never reaches the page's fetch(), and WebAssembly.instantiateStreaming refuses a response
// whose headers carry no type. `length` below 0 means unknown: no Content-Length then.
// The caller owns the result (webkit_uri_scheme_response_set_http_headers takes it).
SoupMessageHeaders* scheme_response_headers(const char* content_type, gint64 length);

}  // namespace vyt::linux_platform
