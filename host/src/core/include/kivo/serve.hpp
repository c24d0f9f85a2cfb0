#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivo/asset_reader.hpp"

namespace kivo {

struct AppResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

// Answers one web-view request on the application origin; reads only the address.
AppResponse serveAppRequest(const AssetReader& assets, std::string_view url);

}  // namespace kivo
