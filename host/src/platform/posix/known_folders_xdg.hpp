#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// Base folders by name, following the XDG base-directory rules.
std::optional<std::string> xdgFolder(std::string_view name);

}  // namespace kivo::platform
