/*
 * Table test for kivo::chooseRendering. Each row gives the facts (whether a render node exists, a
 * software-rendering switch and a user-set renderer) together with the expected GPU decision and
 * toolkit renderer. WebGL and compositing must follow the GPU flag in every row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kivo/rendering.hpp"

namespace {

using kivo::RenderingChoice;
using kivo::RenderingFacts;
using Text = std::optional<std::string>;

struct Case {
  const char* name;
  RenderingFacts facts;
  bool gpu;
  Text toolkitRenderer;  // what the toolkit is told; none keeps its default (or the user's choice)
};

TEST(rendering_choice_test, without_a_usable_gpu_nothing_draws_with_gl) {
  // Any switch value read as yes ("1", "TRUE", "Yes", "y") turns the GPU off, while other values
  // leave the choice to the render node. A renderer the user set suppresses the cairo override.
  const Case cases[] = {
      {"render node", {true, {}, {}}, true, {}},
      {"render node, software switch off", {true, "0", {}}, true, {}},
      {"render node, empty switch", {true, "", {}}, true, {}},
      {"render node, a word that is not yes", {true, "no", {}}, true, {}},
      {"render node, the user's renderer", {true, {}, "vulkan"}, true, {}},
      {"no render node", {false, {}, {}}, false, "cairo"},
      {"no render node, switch off does not make a GPU", {false, "0", {}}, false, "cairo"},
      {"no render node, the user's renderer wins", {false, {}, "gl"}, false, {}},
      {"render node, forced to software", {true, "1", {}}, false, "cairo"},
      {"render node, forced with a word", {true, "TRUE", {}}, false, "cairo"},
      {"render node, forced with yes", {true, "Yes", {}}, false, "cairo"},
      {"render node, forced with y", {true, "y", {}}, false, "cairo"},
  };
  for (const Case& c : cases) {
    const RenderingChoice r = kivo::chooseRendering(c.facts);
    EXPECT_EQ(r.gpu, c.gpu) << c.name;
    // WebGL and GL compositing go together with the GPU: on the CPU pages show their stills.
    EXPECT_EQ(r.webgl, c.gpu) << c.name;
    EXPECT_EQ(r.compositing, c.gpu) << c.name;
    EXPECT_EQ(r.toolkitRenderer, c.toolkitRenderer) << c.name;
  }
}

}  // namespace
