// Prints the stack size the context thread gets, measured from inside that thread, and the
// stack a default thread would get.
#include <pthread.h>

#include <cstdio>

#include "kivo/platform.hpp"
#include "kivo/startup.hpp"

int main() {
  std::size_t size = 0;
  const auto ok = kivo::platform::runOnThreadWithStack(kivo::contextStackBytes,
                                                       [&] { size = kivo::platform::currentStackReservation(); });
  // A default thread for comparison: it follows the inherited stack limit.
  std::size_t defaultSize = 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_getstacksize(&attr, &defaultSize);
  pthread_attr_destroy(&attr);
  std::printf("%zu %zu\n", ok.ok() ? size : 0, defaultSize);
  return ok.ok() ? 0 : 1;
}
