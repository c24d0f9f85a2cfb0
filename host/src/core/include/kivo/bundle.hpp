#pragma once
// The embedded front end as the executable stores it: constant tables written by the
// bundle generator. Layouts are fixed (see the static_asserts) so the tables stay plain data.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kivo {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct BundleEntry {
  const char* path;
  std::uint64_t pathLength;
  const unsigned char* data;  // a Brotli stream of the file's bytes
  std::uint64_t dataLength;

  std::string_view pathView() const { return {path, static_cast<std::size_t>(pathLength)}; }
};

// Perfect-hash map from path to Brotli bytes (hash-and-displace over SipHash-1-3).
struct BundleMap {
  const Displacement* displacements;
  std::uint64_t displacementCount;
  const BundleEntry* entries;
  std::uint64_t entryCount;
  std::uint64_t hashKey;  // second SipHash key word; the first is 0
};

enum class HashKind : std::uint64_t { Script = 0 };

struct ScriptHash {
  HashKind hashKind;
  const char* text;  // 'sha256-<base64>'
  std::uint64_t textLength;

  std::string_view view() const { return {text, static_cast<std::size_t>(textLength)}; }
};

struct AssetBundle {
  BundleMap fileMap;
  const ScriptHash* scriptHashes;
  std::uint64_t scriptHashCount;
  BundleMap pageHashes;  // always empty: no content-security policy is configured
};

static_assert(sizeof(Displacement) == 8);
static_assert(sizeof(void*) != 8 || sizeof(BundleEntry) == 32);
static_assert(sizeof(void*) != 8 || sizeof(ScriptHash) == 24);

// Defined by the generated bundle source linked into each executable.
const AssetBundle& embeddedAssetBundle();

}  // namespace kivo
