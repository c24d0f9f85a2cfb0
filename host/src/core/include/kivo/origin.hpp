#pragma once
#include <string_view>

namespace kivo {

// The origin every page is served from. It keys the web view's storage, so it never changes
// between versions. The build picks it per platform (KIVO_APP_ORIGIN): web views that cannot
// serve plain http without a socket use a registered scheme of their own instead.
#ifndef KIVO_APP_ORIGIN
#error "KIVO_APP_ORIGIN must be defined by the build"
#endif
inline constexpr std::string_view appOrigin = KIVO_APP_ORIGIN;

// Where the page bridge sends commands.
#ifndef KIVO_IPC_ORIGIN
#error "KIVO_IPC_ORIGIN must be defined by the build"
#endif
inline constexpr std::string_view ipcOrigin = KIVO_IPC_ORIGIN;

}  // namespace kivo
