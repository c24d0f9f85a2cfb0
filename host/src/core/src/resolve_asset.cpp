/*
 * Maps a request path to an embedded asset, trying fallbacks so that an unknown path still gets
 * index.html.
 */
#include "kivo/resolve_asset.hpp"

#include <array>

#include "kivo/asset_key.hpp"
#include "kivo/content_type.hpp"
#include "kivo/text.hpp"

namespace kivo {

Result<Asset> resolveAsset(const AssetReader& assets, std::string_view path) {
  if (endsWith(path, "/")) path.remove_suffix(1);
  std::string p = utf8Lossy(percentDecode(path));
  if (p.empty()) {
    p = "index.html";
  } else if (p.front() == '/') {
    p.erase(0, 1);
  }

  // For "/docs/" the path becomes "docs" and the keys tried are docs, docs.html, docs/index.html,
  // then index.html; NotFound comes only when even index.html is missing.
  const std::array<std::string, 4> candidates = {assetKeyOf(p), assetKeyOf(p + ".html"),
                                                 assetKeyOf(p + "/index.html"), assetKeyOf("index.html")};
  for (const std::string& key : candidates) {
    std::optional<Bytes> bytes = assets.get(key);
    if (!bytes) continue;
    Asset asset;
    asset.bytes.assign(bytes->begin(), bytes->end());
    if (endsWith(key, ".html")) asset.bytes = utf8Lossy(asset.bytes);
    asset.contentType = guessContentType(asset.bytes, p);
    return asset;
  }
  return HostError{ErrorKind::NotFound, 0, "asset not found: " + p};
}

}  // namespace kivo
