#pragma once
// How the window paints, decided from whether a GPU is usable. On the CPU every GL path costs
// memory and a core and buys nothing: the toolkit paints with cairo, the web view composites
// without GL, and pages get no WebGL (they show their still pictures), so the web process
// never loads the software GL driver at all. With a GPU the platform's defaults stand.
// The platform layer finds the facts and applies the answer; the decision lives here so it is
// tested without a display.
#include <optional>
#include <string>

namespace kivo {

struct RenderingFacts {
  bool renderNode = false;                    // a GPU render device exists
  std::optional<std::string> alwaysSoftware;  // the GL driver's "software only" switch, when set
  std::optional<std::string> toolkitRenderer; // a toolkit renderer the user chose, when set
};

struct RenderingChoice {
  bool gpu = true;                            // drawing happens on a GPU
  bool webgl = true;                          // pages may create WebGL contexts
  bool compositing = true;                    // the web view may composite layers with GL
  std::optional<std::string> toolkitRenderer; // the toolkit renderer to ask for; none keeps the default
};

// True for the values GL drivers read as "yes" (1, true, yes, y; any case).
bool glSwitchOn(const std::optional<std::string>& value);

RenderingChoice chooseRendering(const RenderingFacts& facts);

}  // namespace kivo
