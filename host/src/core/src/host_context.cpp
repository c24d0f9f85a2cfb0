/*
 * Looks up configured window settings by label and decides whether a window's developer tools are
 * on.
 */
#include "kivo/host_config.hpp"

namespace kivo {

namespace {
#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif
}  // namespace

// An explicit setting wins; when it is unset, developer tools are on only in builds without
// NDEBUG.
bool devtoolsEnabled(const WindowSettings& settings) { return settings.devtools.value_or(kDebugBuild); }

// Linear search returning a pointer into config to the first window with that label, or null.
const WindowSettings* HostContext::window(std::string_view label) const {
  for (const WindowSettings& w : config.windowList) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace kivo
