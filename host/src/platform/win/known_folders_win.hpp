#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// The web view's data folder: the per-user local application-data folder joined with the
// identifier; none when that folder cannot be resolved.
std::optional<std::wstring> webviewDataFolder(std::string_view appIdentifier);

}  // namespace kivo::platform
