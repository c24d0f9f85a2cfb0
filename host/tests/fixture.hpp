#pragma once
// Reads the fixture export the tests compare the embedded bundle against.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fixture {

inline std::filesystem::path dir() { return KIVO_FIXTURE_DIR; }

inline std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string file(const std::string& bundlePath) { return read(dir() / bundlePath.substr(1)); }

// Every file as its bundle path ("/" + relative path).
inline std::vector<std::string> paths() {
  std::vector<std::string> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir())) {
    if (item.is_regular_file()) out.push_back("/" + std::filesystem::relative(item.path(), dir()).generic_string());
  }
  return out;
}

}  // namespace fixture
