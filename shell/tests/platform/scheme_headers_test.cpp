// The headers the app's scheme answers with: what the page's fetch() sees of a response.
#include "platform/linux/scheme_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vyt::linux_platform::scheme_response_headers;

struct HeaderCase {
  const char* name;
  const char* content_type;
  gint64 length;
  const char* expected_length;  // nullptr: no Content-Length header
};

class SchemeHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SchemeHeaders, CarryTheTypeAndTheLength) {
  const HeaderCase& c = GetParam();
  SoupMessageHeaders* headers = scheme_response_headers(c.content_type, c.length);
  const char* type = soup_message_headers_get_one(headers, "Content-Type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::string(type), c.content_type);
  const char* length = soup_message_headers_get_one(headers, "Content-Length");
  if (c.expected_length) {
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(std::string(length), c.expected_length);
    EXPECT_EQ(soup_message_headers_get_content_length(headers), static_cast<goffset>(c.length));
  } else {
    EXPECT_EQ(length, nullptr);
  }
  // One value each: a later append by the caller must not meet a second type.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  EXPECT_STREQ(soup_message_headers_get_list(headers, "Content-Type"), c.content_type);
  soup_message_headers_unref(headers);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, SchemeHeaders,
    ::testing::Values(HeaderCase{"Wasm", "application/wasm", 1234, "1234"},
                      HeaderCase{"LargeScript", "text/javascript", 5 * 1024 * 1024, "5242880"},
                      HeaderCase{"EmptyPage", "text/html; charset=utf-8", 0, "0"},
                      HeaderCase{"UnknownLength", "application/octet-stream", -1, nullptr}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
