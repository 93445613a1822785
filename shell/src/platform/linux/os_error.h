#pragma once
#include <locale.h>
#include <string.h>

#include <cerrno>
#include <string>

namespace vyt::linux_platform {

// "No such file or directory (os error 2)": the system's text with its number, which callers
// match on (a read-only location is recognised by "os error 30"). Always the C locale's text: the
// process's messages locale may be Chinese for GTK, and these texts are the log's and the callers'.
inline std::string os_error_text(int err) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return std::string(c_locale ? strerror_l(err, c_locale) : strerror(err)) + " (os error " + std::to_string(err) + ")";
}

inline std::string os_error_text(const std::string& what, int err) { return what + ": " + os_error_text(err); }

}  // namespace vyt::linux_platform
