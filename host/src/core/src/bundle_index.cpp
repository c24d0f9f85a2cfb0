/*
 * Finds a bundle entry by path through a perfect-hash table. The path's SipHash-1-3 (keys 0 and
 * the map's hashKey) is split into three 32-bit values. g picks a displacement, slotOf picks the
 * single slot to compare, and a different path in that slot means the file is absent.
 */
#include "kivo/bundle_index.hpp"

#include "kivo/siphash.hpp"

namespace kivo {

PathHashes pathHashes(std::uint64_t hashKey, std::string_view path) {
  const Hash128 h = sipHash13(0, hashKey, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

const BundleEntry* bundleIndex(const BundleMap& map, std::string_view path) {
  // Empty tables return null here, before the modulo by zero below.
  if (map.entryCount == 0 || map.displacementCount == 0) return nullptr;
  const PathHashes h = pathHashes(map.hashKey, path);
  const Displacement d = map.displacements[h.g % map.displacementCount];
  const BundleEntry& entry = map.entries[slotOf(h, d, static_cast<std::uint32_t>(map.entryCount))];
  return entry.pathView() == path ? &entry : nullptr;
}

}  // namespace kivo
