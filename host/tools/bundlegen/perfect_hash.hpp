#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kivo/bundle.hpp"

namespace bundlegen {

struct PerfectHash {
  std::uint64_t hashKey;
  std::vector<kivo::Displacement> displacements;
  std::vector<std::size_t> slotOfKey;  // where each input key lands
};

// Hash-and-displace: one displacement pair per five keys, larger buckets placed first.
// Deterministic: the same keys always give the same table.
PerfectHash buildPerfectHash(const std::vector<std::string>& keys);

}  // namespace bundlegen
