/*
 * Limits glibc malloc to one arena shared by all threads; returns true when mallopt succeeds.
 */
#include <malloc.h>

#include "kivo/platform.hpp"

namespace kivo::platform {

bool shareAllocatorPool() { return mallopt(M_ARENA_MAX, 1) == 1; }

}  // namespace kivo::platform
