#pragma once
// The facts the rendering choice rests on, as this machine has them: a GPU render node under
// the DRM folder, Mesa's LIBGL_ALWAYS_SOFTWARE and a GSK_RENDERER the user set.
// No GTK here, so the scan is testable without a display.
#include <filesystem>

#include "kivo/rendering.hpp"

namespace kivo::platform {

// Whether driDir (the folder of DRM device nodes) holds a render node.
bool hasRenderNode(const std::filesystem::path& driDir);

// The choice for this machine, worked out once.
const RenderingChoice& machineRendering();

}  // namespace kivo::platform
