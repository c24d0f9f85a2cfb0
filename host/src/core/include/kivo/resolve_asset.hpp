#pragma once
#include <string>
#include <string_view>

#include "kivo/asset_reader.hpp"
#include "kivo/error.hpp"

namespace kivo {

struct Asset {
  std::string bytes;  // pages are valid UTF-8 (invalid sequences replaced)
  std::string contentType;
};

// Finds the file for a requested path: the path, then ".html", then "/index.html", then the root page.
Result<Asset> resolveAsset(const AssetReader& assets, std::string_view path);

}  // namespace kivo
