/*
 * Computes SipHash with 128-bit output, taking the round counts c and d and a 128-bit key given as
 * two words. Input is consumed as little-endian 64-bit words, each mixed in by compress.
 * Finalisation then runs d rounds twice to produce the two output halves.
 */
#include "kivo/siphash.hpp"

#include <cstring>

namespace kivo {
namespace {

// Every shift used here is between 13 and 32 bits, so the opposite shift by 64 - b stays in range.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
  void compress(std::uint64_t m, int c) {
    v3 ^= m;
    rounds(c);
    v0 ^= m;
  }
  std::uint64_t folded() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t readLe64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Hash128 sipHash128(int c, int d, std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t size) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // 128-bit output mode

  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(readLe64(bytes + i), c);

  // Final block: the remaining bytes with the length's low byte on top.
  std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
  // For 11 bytes, one whole word is hashed; last then holds bytes 8 to 10 in its low bytes and 11
  // in its top byte. Only the low eight bits of the length survive the shift.
  for (std::size_t i = 0; i < size % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
  s.compress(last, c);

  s.v2 ^= 0xee;
  s.rounds(d);
  const std::uint64_t h1 = s.folded();
  s.v1 ^= 0xdd;
  s.rounds(d);
  return {h1, s.folded()};
}

}  // namespace kivo
