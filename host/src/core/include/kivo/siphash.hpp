#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kivo {

struct Hash128 {
  std::uint64_t h1;  // first output word
  std::uint64_t h2;  // second output word
};

// SipHash with c compression and d finalisation rounds, 128-bit output mode.
Hash128 sipHash128(int c, int d, std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t size);

inline Hash128 sipHash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return sipHash128(1, 3, k0, k1, bytes.data(), bytes.size());
}

}  // namespace kivo
