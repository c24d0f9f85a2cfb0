/*
 * Gathers this machine's rendering facts: whether /dev/dri holds a render node, and the
 * LIBGL_ALWAYS_SOFTWARE and GSK_RENDERER variables. It passes them once to chooseRendering and
 * keeps the result for the life of the process.
 */
#include "rendering_linux.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace kivo::platform {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool hasRenderNode(const std::filesystem::path& driDir) {
  std::error_code ec;
  // Any directory error, including a missing folder, ends the scan and counts as no render node.
  for (std::filesystem::directory_iterator it(driDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

const RenderingChoice& machineRendering() {
  // The choice is made on the first call and never again, so later changes to the environment do
  // not alter it.
  static const RenderingChoice choice = chooseRendering(
      {.renderNode = hasRenderNode("/dev/dri"), .alwaysSoftware = variable("LIBGL_ALWAYS_SOFTWARE"),
       .toolkitRenderer = variable("GSK_RENDERER")});
  return choice;
}

}  // namespace kivo::platform
