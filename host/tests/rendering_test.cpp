/*
 * Checks kivo::platform::hasRenderNode against fake DRM folders built under a per-process
 * temporary directory. Each case creates its listed files empty, or no folder at all for "-", and
 * expects true only for a name beginning with renderD.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rendering_linux.hpp"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* name;
  std::vector<std::string> nodes;  // files in the DRM folder; "-" for no folder at all
  bool renderNode;
};

TEST(rendering_test, a_render_node_is_any_renderD_entry_of_the_drm_folder) {
  const Case cases[] = {
      {"render node", {"card0", "renderD128"}, true},
      {"second render node only", {"renderD129"}, true},
      {"display node only", {"card0"}, false},
      {"a name that only contains it", {"by-path-renderD128"}, false},
      {"empty folder", {}, false},
      {"no folder", {"-"}, false},
  };
  // The process id in the folder name keeps concurrent test runs from sharing it.
  const fs::path root = fs::temp_directory_path() / ("kivo-rendering-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    // Cleared before each case so files from the previous case do not carry over.
    fs::remove_all(root);
    const fs::path dri = root / "dri";
    if (c.nodes.empty() || c.nodes.front() != "-") {
      fs::create_directories(dri);
      for (const auto& n : c.nodes) std::ofstream(dri / n).put('\0');
    }
    EXPECT_EQ(kivo::platform::hasRenderNode(dri), c.renderNode) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
