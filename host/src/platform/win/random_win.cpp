/*
 * Fills the buffer from the system-preferred generator in chunks of at most 1 GiB, since
 * BCryptGenRandom takes a ULONG length; a 3 GiB buffer takes three calls, and any failing call
 * ends the fill with its status.
 */
#include <windows.h>
#include <bcrypt.h>

#include "kivo/platform.hpp"

namespace kivo::platform {

Status fillRandom(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
      return HostError{ErrorKind::Platform, static_cast<int>(status), "BCryptGenRandom failed (status " + std::to_string(status) + ")"};
    done += chunk;
  }
  return success();
}

}  // namespace kivo::platform
