#pragma once
#include <cstdint>
#include <string_view>

#include "kivo/bundle.hpp"

namespace kivo {

// The three 32-bit values a path contributes to the perfect-hash lookup.
struct PathHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

PathHashes pathHashes(std::uint64_t hashKey, std::string_view path);

// Slot of a path given its bucket's displacement pair; shared by the lookup and the generator.
inline std::uint32_t slotOf(const PathHashes& h, Displacement d, std::uint32_t entryCount) {
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps modulo 2^32 on purpose
  return mixed % entryCount;
}

// The entry stored under `path`, or nullptr.
const BundleEntry* bundleIndex(const BundleMap& map, std::string_view path);

}  // namespace kivo
