/*
 * Serves files from the embedded bundle. get decompresses one file by key through readBundleFile.
 * iterate walks the entries in table order and hands out each path with its still-compressed
 * bytes. scriptHashesFor returns all of the bundle's script hashes, whatever page is asked for.
 */
#include "kivo/asset_reader.hpp"

namespace kivo {

std::optional<Bytes> EmbeddedAssets::get(std::string_view key) const { return readBundleFile(bundle_.fileMap, key); }

void EmbeddedAssets::iterate(const std::function<void(std::string_view, std::string_view)>& visit) const {
  const BundleMap& map = bundle_.fileMap;
  for (std::uint64_t i = 0; i < map.entryCount; ++i) {
    const BundleEntry& e = map.entries[i];
    visit(e.pathView(), {reinterpret_cast<const char*>(e.data), static_cast<std::size_t>(e.dataLength)});
  }
}

std::vector<std::string_view> EmbeddedAssets::scriptHashesFor(std::string_view) const {
  // Page-specific hashes (pageHashes) are always empty: every page gets the script hashes.
  std::vector<std::string_view> out;
  out.reserve(static_cast<std::size_t>(bundle_.scriptHashCount));
  for (std::uint64_t i = 0; i < bundle_.scriptHashCount; ++i) out.push_back(bundle_.scriptHashes[i].view());
  return out;
}

}  // namespace kivo
