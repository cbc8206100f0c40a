/*
 * Makes a window icon in two steps: the image is checked, then its pixels are rearranged into
 * colour and mask buffers that live only until CreateIcon returns.
 */
#include "platform/windows/window_icon.hpp"

#include "platform/windows/utf16.hpp"
#include "shell/window_rules.hpp"

namespace zelvor::windows {

IconBits iconBitsFromRgba(const RgbaImage& image) {
  IconBits bits;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  bits.bgra.resize(pixels * 4);
  // Rounds each row up to whole 16-bit words: 16 pixels take 2 bytes, 17 take (17 + 15) / 16 * 2 =
  // 4.
  const std::size_t maskStride = (std::size_t{image.width} + 15) / 16 * 2;
  bits.mask.assign(maskStride * image.height, 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t at = (std::size_t{y} * image.width + x) * 4;
      bits.bgra[at + 0] = image.rgba[at + 2];
      bits.bgra[at + 1] = image.rgba[at + 1];
      bits.bgra[at + 2] = image.rgba[at + 0];
      bits.bgra[at + 3] = image.rgba[at + 3];
      // The leftmost pixel is the top bit: x = 10 sets 0x80 >> 2 = 0x20 in the row's byte 1.
      // Partly transparent pixels leave their bit clear.
      if (image.rgba[at + 3] == 0) bits.mask[y * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  return bits;
}

Result<HICON> createIconFromRgba(const RgbaImage& image) {
  if (auto valid = checkIcon(image); !valid) return std::unexpected(valid.error());
  const IconBits bits = iconBitsFromRgba(image);
  HICON icon = CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(image.width), static_cast<int>(image.height), 1,
                          32, bits.mask.data(), bits.bgra.data());
  if (icon == nullptr) return fail("failed to create the window icon: " + systemMessage(GetLastError()));
  return icon;
}

}  // namespace zelvor::windows
