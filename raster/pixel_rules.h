// GDI's conversions between pixel formats on DIB sections. A colour value is
// 0x00RRGGBB (a 24-bit pixel, or a 32-bit one with its fourth byte 0).
#pragma once

#include <stdint.h>

namespace kv {

// Each channel cut to its top five bits; bit 15 stays 0.
constexpr uint32_t rgbTo555(uint32_t rgb) {
  return ((rgb >> 9) & 0x7C00u) | ((rgb >> 6) & 0x03E0u) | ((rgb >> 3) & 0x001Fu);
}

// Each five-bit field k widened to (k << 3) | (k >> 2); bit 15 ignored.
constexpr uint32_t rgbFrom555(uint32_t p) {
  const uint32_t r = (p >> 10) & 31u, g = (p >> 5) & 31u, b = p & 31u;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

constexpr uint32_t colorRefToRgb(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

constexpr uint32_t rgbToColorRef(uint32_t rgb) { return colorRefToRgb(rgb); }

}  // namespace kv
