/*
 * Decides from facts about the system whether the web view renders on the GPU, and which software
 * fallback it uses otherwise.
 */
#include "kivo/rendering.hpp"

#include <algorithm>
#include <cctype>

namespace kivo {

// Case-insensitive: "1", "true", "yes" and "y" turn the switch on; unset or anything else leaves
// it off.
bool glSwitchOn(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string lower = *value;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "1" || lower == "true" || lower == "yes" || lower == "y";
}

RenderingChoice chooseRendering(const RenderingFacts& facts) {
  const bool gpu = facts.renderNode && !glSwitchOn(facts.alwaysSoftware);
  if (gpu) return {};
  // A renderer the user named still wins over ours.
  return {.gpu = false, .webgl = false, .compositing = false,
          .toolkitRenderer = facts.toolkitRenderer ? std::nullopt : std::optional<std::string>("cairo")};
}

}  // namespace kivo
