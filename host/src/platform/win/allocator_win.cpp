#include "kivo/platform.hpp"

namespace kivo::platform {

// The process heap is one pool for every thread already.
bool shareAllocatorPool() { return true; }

}  // namespace kivo::platform
