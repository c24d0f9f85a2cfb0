/*
 * Checks the generated perfect-hash table against the runtime lookup. Keys are built, each is
 * stored in an entry at the slot the builder assigns, and kivo::bundleIndex must find every key
 * and reject an absent one. The other tests check that equal input gives an equal table and that
 * an empty map finds nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kivo/bundle_index.hpp"
#include "perfect_hash.hpp"

namespace {

// Builds n distinct chunk paths, for example ".../chunks/15838.js" for i = 2; distinct i give
// distinct numbers, so no key repeats.
std::vector<std::string> keys(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("/_next/static/chunks/" + std::to_string(i * 7919) + ".js");
  return out;
}

TEST(perfect_hash_test, every_key_lands_in_its_own_slot_through_the_lookup_formula) {
  for (std::size_t n : {1u, 2u, 5u, 6u, 29u, 143u, 400u}) {
    const auto k = keys(n);
    const bundlegen::PerfectHash table = bundlegen::buildPerfectHash(k);
    // There is one displacement per bucket of up to five keys: n = 6 gives (6 + 4) / 5 = 2, and n
    // = 1 gives 1.
    ASSERT_EQ(table.displacements.size(), (n + 4) / 5) << n;

    std::vector<kivo::BundleEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i)
      entries[table.slotOfKey[i]] = {k[i].data(), k[i].size(), nullptr, 0};
    const kivo::BundleMap map{table.displacements.data(), table.displacements.size(), entries.data(), n,
                              table.hashKey};
    // The set of assigned slots has size n only when no two keys share a slot.
    std::set<std::size_t> slots(table.slotOfKey.begin(), table.slotOfKey.end());
    EXPECT_EQ(slots.size(), n);
    for (const auto& key : k) {
      const kivo::BundleEntry* e = kivo::bundleIndex(map, key);
      ASSERT_NE(e, nullptr) << key;
      EXPECT_EQ(e->pathView(), key);
    }
    EXPECT_EQ(kivo::bundleIndex(map, "/not/a/key.js"), nullptr);
  }
}

TEST(perfect_hash_test, same_keys_give_the_same_table) {
  const auto a = bundlegen::buildPerfectHash(keys(50));
  const auto b = bundlegen::buildPerfectHash(keys(50));
  EXPECT_EQ(a.hashKey, b.hashKey);
  EXPECT_EQ(a.slotOfKey, b.slotOfKey);
}

TEST(perfect_hash_test, an_empty_map_finds_nothing) {
  const kivo::BundleMap empty{nullptr, 0, nullptr, 0, 0xe207de9eb6020399ULL};
  EXPECT_EQ(kivo::bundleIndex(empty, "/index.html"), nullptr);
}

}  // namespace
