#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// Base folders by the names the path commands use ("home", "data", "localData", ...), from the
// shell's known folders.
std::optional<std::string> windowsFolder(std::string_view name);

// The web view's data folder: the per-user local application-data folder joined with the
// identifier; none when that folder cannot be resolved.
std::optional<std::wstring> webviewDataFolder(std::string_view appIdentifier);

}  // namespace kivo::platform
