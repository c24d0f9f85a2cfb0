/*
 * Turns a path into a bundle key: it splits on '/' or '\\', drops empty and "." parts, and
 * prefixes each remaining part with '/'. For example "./css\\a.css" becomes "/css/a.css", an empty
 * path becomes "/", and ".." parts are kept as they are.
 */
#include "kivo/asset_key.hpp"

namespace kivo {

std::string assetKeyOf(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

}  // namespace kivo
