// The window's small icon from the definition's RGBA image: a 32-bit colour
// bitmap (BGRA, rows top to bottom) and a 1-bit mask, as CreateIcon takes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "shell/app_definition.hpp"
#include "shell/error.hpp"

namespace zelvor::windows {

struct IconBits {
  std::vector<std::uint8_t> bgra;  // width x height x 4 bytes
  // One bit a pixel, most significant bit first, rows padded to 16 bits; a
  // set bit marks a fully transparent pixel (the screen shows through).
  std::vector<std::uint8_t> mask;
};

// The image must have passed checkIcon.
IconBits iconBitsFromRgba(const RgbaImage& image);

// A native icon for the image; the caller destroys it with DestroyIcon.
// Fails for invalid bytes (checkIcon's text) or when the system refuses.
Result<HICON> createIconFromRgba(const RgbaImage& image);

}  // namespace zelvor::windows
