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
  const char* alwaysSoftware;
  bool software;
};

TEST(rendering_test, software_only_without_a_render_node_or_when_mesa_is_told_so) {
  const Case cases[] = {
      {"render node", {"card0", "renderD128"}, nullptr, false},
      {"second render node only", {"renderD129"}, nullptr, false},
      {"display node only", {"card0"}, nullptr, true},
      {"empty folder", {}, nullptr, true},
      {"no folder", {"-"}, nullptr, true},
      {"render node, forced to software", {"renderD128"}, "1", true},
      {"render node, forced with a word", {"renderD128"}, "TRUE", true},
      {"render node, software turned off", {"renderD128"}, "0", false},
      {"render node, empty variable", {"renderD128"}, "", false},
  };
  const fs::path root = fs::temp_directory_path() / ("kivo-rendering-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    fs::remove_all(root);
    const fs::path dri = root / "dri";
    if (c.nodes.empty() || c.nodes.front() != "-") {
      fs::create_directories(dri);
      for (const auto& n : c.nodes) std::ofstream(dri / n).put('\0');
    }
    EXPECT_EQ(kivo::platform::onlySoftwareRendering(dri, c.alwaysSoftware), c.software) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
