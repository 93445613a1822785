#pragma once
// Percent-decoding of URL parts, for request paths and addresses judged before they are opened.
#include <string>
#include <string_view>

namespace vyt {

// Each "%" with two hex digits after it becomes that byte; any other "%" stays as it is. The
// result is raw bytes: it may be invalid UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace vyt
