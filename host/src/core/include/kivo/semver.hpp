#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kivo/error.hpp"

namespace kivo {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // after "-"
  std::string build;  // after "+"

  std::string text() const;
};

// Strict semantic version: three numbers without leading zeros, optional pre-release and build.
Result<Version> parseVersion(std::string_view text);

}  // namespace kivo
