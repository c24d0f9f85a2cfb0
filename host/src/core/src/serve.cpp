/*
 * Answers a request to the app origin with an embedded asset, always adding a CORS header for that
 * origin.
 */
#include "kivo/serve.hpp"

#include "kivo/origin.hpp"
#include "kivo/resolve_asset.hpp"
#include "kivo/text.hpp"

namespace kivo {

const std::string* AppResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

AppResponse serveAppRequest(const AssetReader& assets, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  // Query and fragment are cut off first; a URL outside the app origin gets an empty path, which
  // resolves to index.html.
  const std::string_view path = startsWith(url, appOrigin) ? url.substr(appOrigin.size()) : std::string_view{};

  AppResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(appOrigin));
  Result<Asset> asset = resolveAsset(assets, path);
  if (asset) {
    response.status = 200;
    response.headers.emplace_back("Content-Type", std::move(asset.value().contentType));
    response.body = std::move(asset.value().bytes);
  } else {
    // Any failure to resolve the asset becomes a 500 with the error message as a plain-text body.
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = asset.error().message;
  }
  return response;
}

}  // namespace kivo
