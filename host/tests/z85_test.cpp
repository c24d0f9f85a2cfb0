/*
 * Checks the Z85 codec against a known eight-byte vector in both directions, and checks that bad
 * input in either direction gives an empty optional.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kivo/z85.hpp"

namespace {

TEST(z85_test, encodes_the_reference_vector_and_round_trips) {
  const std::vector<unsigned char> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(kivo::z85Encode(hello), "HelloWorld");
  EXPECT_EQ(kivo::z85Decode("HelloWorld"), hello);
  // Three bytes is not a multiple of four, so encoding gives no value.
  EXPECT_FALSE(kivo::z85Encode(std::vector<unsigned char>{1, 2, 3}).has_value());
  EXPECT_FALSE(kivo::z85Decode("Hello~orld").has_value());
  EXPECT_FALSE(kivo::z85Decode("%%%%%").has_value());  // above 2^32
}

}  // namespace
