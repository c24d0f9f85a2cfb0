/*
 * Fills the buffer with getrandom, repeating because one call may return fewer bytes than asked
 * and retrying on EINTR; any other errno becomes a Platform error.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kivo/platform.hpp"

namespace kivo::platform {

Status fillRandom(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HostError{ErrorKind::Platform, errno, std::strerror(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return success();
}

}  // namespace kivo::platform
