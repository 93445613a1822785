/*
 * Fills a buffer by repeating getrandom until it is full, since one call may return fewer bytes
 * than asked or be interrupted by a signal; an empty buffer needs no call.
 */
#include "platform/linux/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/os_error.h"

namespace vyt::linux_platform {

void secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "no secure random source: %s\n", os_error_text(errno).c_str());
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace vyt::linux_platform
