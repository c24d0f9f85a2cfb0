#include <gtest/gtest.h>

#include "kivo/platform.hpp"

namespace {

// Linux executables carry the brand icon's PNG bytes; the window gets it at 32 pixels.
TEST(icon_test, the_program_icon_is_the_brand_icon_at_32_pixels) {
  const auto icon = kivo::platform::loadDefaultWindowIcon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  const auto alpha = [&](std::size_t x, std::size_t y) { return icon->rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the corners are see-through";
  EXPECT_EQ(alpha(16, 16), 255) << "the mark is opaque";
}

}  // namespace
