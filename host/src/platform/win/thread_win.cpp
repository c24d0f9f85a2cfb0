#include <windows.h>

#include "kivo/platform.hpp"
#include "win_text.hpp"

namespace kivo::platform {
namespace {

DWORD WINAPI threadMain(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

}  // namespace

// CreateThread with STACK_SIZE_PARAM_IS_A_RESERVATION reserves exactly `stackBytes`; without the
// flag the size would only be the initial commit and the executable's default reservation would win.
Status runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& body) {
  HANDLE thread = CreateThread(nullptr, stackBytes, threadMain, const_cast<std::function<void()>*>(&body),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return win::lastError();
  const DWORD waited = WaitForSingleObject(thread, INFINITE);
  const DWORD error = waited == WAIT_OBJECT_0 ? 0 : GetLastError();
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) return win::osError(error);
  return success();
}

std::size_t currentStackReservation() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

}  // namespace kivo::platform
