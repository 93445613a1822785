#pragma once
#include <cerrno>
#include <cstring>
#include <string>

namespace vyt::linux_platform {

// "No such file or directory (os error 2)": the system's text with its number, which callers
// match on (a read-only location is recognised by "os error 30").
inline std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

inline std::string os_error_text(const std::string& what, int err) { return what + ": " + os_error_text(err); }

}  // namespace vyt::linux_platform
