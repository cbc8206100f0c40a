// The icon's bytes as CreateIcon takes them: BGRA rows top to bottom and a
// 1-bit mask, rows padded to 16 bits, set where the pixel is transparent.
#include "platform/windows/window_icon.hpp"

#include <gtest/gtest.h>

namespace zelvor::windows {
namespace {

TEST(WindowIconBits, ColoursAreSwappedToBgraAndTransparentPixelsMasked) {
  // 17 pixels wide: the mask row needs a second 16-bit word.
  RgbaImage image;
  image.width = 17;
  image.height = 2;
  for (std::uint32_t i = 0; i < image.width * image.height; ++i) {
    const bool transparent = i == 0 || i == 9 || i == 16 || i == 17;
    image.rgba.insert(image.rgba.end(),
                      {static_cast<std::uint8_t>(i), 0x20, 0xF0, static_cast<std::uint8_t>(transparent ? 0 : 0x80)});
  }
  const IconBits bits = iconBitsFromRgba(image);
  ASSERT_EQ(bits.bgra.size(), image.rgba.size());
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    EXPECT_EQ(bits.bgra[i + 0], 0xF0);
    EXPECT_EQ(bits.bgra[i + 1], 0x20);
    EXPECT_EQ(bits.bgra[i + 2], image.rgba[i]);
    EXPECT_EQ(bits.bgra[i + 3], image.rgba[i + 3]);
  }
  // Row 0: pixels 0, 9 and 16; row 1 (pixels 17..33): its pixel 0.
  const std::vector<std::uint8_t> mask = {0x80, 0x40, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00};
  EXPECT_EQ(bits.mask, mask);
}

TEST(WindowIconBits, InvalidBytesMakeNoIcon) {
  RgbaImage image;
  image.width = 32;
  image.height = 32;
  image.rgba.assign(32 * 32 * 4 - 1, 0xFF);
  auto icon = createIconFromRgba(image);
  ASSERT_FALSE(icon);
  EXPECT_NE(icon.error().text.find("invalid icon"), std::string::npos);
}

}  // namespace
}  // namespace zelvor::windows
