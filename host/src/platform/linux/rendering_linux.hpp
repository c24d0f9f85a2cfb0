#pragma once
// Whether drawing can only happen on the CPU. Without a GPU render node (or with Mesa told to
// stay in software) GL runs on llvmpipe, where GL compositing and GTK's GL renderer cost memory
// and CPU and buy nothing: the layer then asks for the plain software paths instead.
// No GTK here, so the decision is testable without a display.
#include <filesystem>

namespace kivo::platform {

// driDir: the folder of DRM device nodes; alwaysSoftware: the value of LIBGL_ALWAYS_SOFTWARE
// (null when unset).
bool onlySoftwareRendering(const std::filesystem::path& driDir, const char* alwaysSoftware);

// The answer for this machine, worked out once.
bool onlySoftwareRendering();

}  // namespace kivo::platform
