#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "perfect_hash.hpp"

namespace bundlegen {

struct StoredFile {
  std::string path;
  std::string compressed;
};

// Writes the C++ source that defines kivo::embeddedAssetBundle(). `files` are in slot order.
void emitBundleSource(std::ostream& out, const std::vector<StoredFile>& files, const PerfectHash& table,
                      const std::vector<std::string>& scriptHashes);

}  // namespace bundlegen
