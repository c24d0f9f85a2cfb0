#pragma once

namespace kivo::platform {

// The "Error" task dialog shown when no web-view runtime is installed; returns once it is closed.
void showMissingRuntimeDialog();

}  // namespace kivo::platform
