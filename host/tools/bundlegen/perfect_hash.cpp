/*
 * Builds a perfect hash with n slots for n bundle paths by hash and displace. tryKey hashes every
 * path under one candidate key through kivo::pathHashes and groups the paths into buckets by g.
 * Taking buckets largest first, it searches displacement pairs until kivo::slotOf sends every
 * member to distinct free slots. buildPerfectHash feeds tryKey a fixed sequence of candidate keys
 * and keeps the first that places every bucket.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "kivo/bundle_index.hpp"

namespace bundlegen {
namespace {

constexpr std::size_t kKeysPerBucket = 5;

std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PerfectHash> tryKey(const std::vector<std::string>& keys, std::uint64_t hashKey) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  // Ceiling division, for example 12 keys give 3 buckets and 10 keys give 2.
  const std::size_t bucketCount = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;

  std::vector<kivo::PathHashes> hashes;
  hashes.reserve(keys.size());
  for (const auto& k : keys) hashes.push_back(kivo::pathHashes(hashKey, k));

  std::vector<std::vector<std::size_t>> buckets(bucketCount);
  for (std::size_t i = 0; i < keys.size(); ++i) buckets[hashes[i].g % bucketCount].push_back(i);
  std::vector<std::size_t> order(bucketCount);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are hardest to place, so they go while most slots are free. The stable sort
  // keeps ties in index order, which keeps the result deterministic.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash result{hashKey, std::vector<kivo::Displacement>(bucketCount, {0, 0}),
                     std::vector<std::size_t>(keys.size())};
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> slots;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    // Tries up to n*n pairs in (d1, d2) order, and the first pair that fits wins.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        for (std::size_t key : members) {
          const std::uint32_t slot = kivo::slotOf(hashes[key], {d1, d2}, n);
          // A slot taken by an earlier bucket or by another member of this bucket rejects the
          // pair. The break leaves `slots` shorter than `members`.
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != members.size()) continue;
        for (std::size_t i = 0; i < members.size(); ++i) {
          taken[slots[i]] = true;
          result.slotOfKey[members[i]] = slots[i];
        }
        result.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that cannot be placed abandons the whole candidate key.
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

PerfectHash buildPerfectHash(const std::vector<std::string>& keys) {
  if (keys.empty()) throw std::runtime_error("no files to index");
  std::uint64_t seed = 0x4b69766f42756e64ULL;  // fixed: reproducible builds
  // splitMix64 advances `seed` on each attempt, so every attempt gets a new key but each run sees
  // the same sequence.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (auto table = tryKey(keys, splitMix64(seed))) return *table;
  }
  // Duplicate paths hash alike under every key and can never get distinct slots, so all 1000
  // attempts fail.
  throw std::runtime_error("no perfect hash found (duplicate paths?)");
}

}  // namespace bundlegen
