#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The key a requested path is looked up under: rooted, "/" and "\" both separate,
// empty and "." components vanish, ".." stays as a component.
std::string assetKeyOf(std::string_view path);

}  // namespace kivo
