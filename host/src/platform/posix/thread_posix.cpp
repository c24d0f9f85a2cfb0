/*
 * Runs a function on a new POSIX thread with a chosen stack size and blocks until it ends, and
 * reports the calling thread's stack size.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "kivo/platform.hpp"

namespace kivo::platform {
namespace {

void* threadMain(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

HostError osError(int code) {
  return HostError{ErrorKind::Platform, code, std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

}  // namespace

// body is passed by address; the join below keeps it alive until the thread ends. rc carries
// through the steps, so a rejected size skips creation, and the attribute object is destroyed on
// both paths. pthread calls return their error code rather than setting errno.
Status runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return osError(rc);
  // An explicit size: the default would follow the stack limit the process inherited.
  int rc = pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, threadMain, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return osError(rc);
  if (rc = pthread_join(thread, nullptr); rc != 0) return osError(rc);
  return success();
}

// Gives 0 when the thread's attributes cannot be read.
std::size_t currentStackReservation() {
  std::size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

}  // namespace kivo::platform
