#include "kivo/host_config.hpp"

namespace kivo {

const WindowSettings* HostContext::window(std::string_view label) const {
  for (const WindowSettings& w : config.windowList) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace kivo
