#include "rendering_linux.hpp"

#include <cstdlib>
#include <string>
#include <strings.h>

namespace kivo::platform {

namespace {

// Mesa's reading of a boolean variable.
bool mesaTrue(const char* value) {
  if (value == nullptr) return false;
  for (const char* yes : {"1", "true", "yes", "y"})
    if (strcasecmp(value, yes) == 0) return true;
  return false;
}

}  // namespace

bool onlySoftwareRendering(const std::filesystem::path& driDir, const char* alwaysSoftware) {
  if (mesaTrue(alwaysSoftware)) return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(driDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

bool onlySoftwareRendering() {
  static const bool answer = onlySoftwareRendering("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  return answer;
}

}  // namespace kivo::platform
