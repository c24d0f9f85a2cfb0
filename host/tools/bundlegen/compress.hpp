#pragma once
#include <string>
#include <vector>

namespace bundlegen {

// Brotli-compresses each input (best quality), spreading the work over the machine's cores.
std::vector<std::string> compressAll(const std::vector<const std::string*>& inputs);

}  // namespace bundlegen
