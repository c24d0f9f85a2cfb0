#include "kivo/platform.hpp"

namespace kivo::platform {

// Linux executables carry no icon resource.
std::optional<Icon> loadDefaultWindowIcon() { return std::nullopt; }

}  // namespace kivo::platform
