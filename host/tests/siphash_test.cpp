#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kivo/siphash.hpp"

namespace {

// Little-endian bytes of both output words, as the reference vectors print them.
std::vector<unsigned char> bytesOf(kivo::Hash128 h) {
  std::vector<unsigned char> out;
  for (std::uint64_t w : {h.h1, h.h2})
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(w >> (8 * i)));
  return out;
}

struct Vector {
  std::size_t length;  // message is 00 01 02 ... length-1
  std::vector<unsigned char> expected;
};

// SipHash-2-4 in 128-bit mode, key 00..0f: the reference implementation's published vectors.
// The 1-3 variant shares every line of code except the round counts.
TEST(siphash_test, matches_reference_vectors_of_the_128_bit_mode) {
  const std::vector<Vector> vectors = {
      {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
  };
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const Vector& v : vectors) {
    std::vector<unsigned char> message(v.length);
    for (std::size_t i = 0; i < v.length; ++i) message[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(bytesOf(kivo::sipHash128(2, 4, k0, k1, message.data(), message.size())), v.expected)
        << "length " << v.length;
  }
}

TEST(siphash_test, every_byte_and_the_length_change_the_hash) {
  const std::string base = "/_next/static/chunks/app.js";
  const kivo::Hash128 h = kivo::sipHash13(0, 42, base);
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] ^= 1;
    EXPECT_NE(kivo::sipHash13(0, 42, changed).h1, h.h1) << i;
  }
  EXPECT_NE(kivo::sipHash13(0, 42, base + std::string(1, '\0')).h1, h.h1);
  EXPECT_NE(kivo::sipHash13(0, 43, base).h1, h.h1);
}

}  // namespace
