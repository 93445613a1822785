/*
 * Creates a response header list with the content type and, when known, the length; a length of 0
 * counts as known and is announced.
 */
#include "platform/linux/scheme_headers.h"

namespace vyt::linux_platform {

SoupMessageHeaders* scheme_response_headers(const char* content_type, gint64 length) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  if (length >= 0) soup_message_headers_set_content_length(headers, static_cast<goffset>(length));
  return headers;
}

}  // namespace vyt::linux_platform
