// The raster core: GDI's copy rules on DIB pixels, in one place. The
// stand-in's GDI runs its copies on it, and the plugin's bitmap layer runs
// the copies between its own bitmaps on it. It knows pixels only: no
// handles, no device contexts, no Windows headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kv {

enum class PixelFormat : uint8_t { Mono, Index8, Rgb555, Bgr24, Bgrx32 };
constexpr int kPixelFormats = 5;

// The vector instructions the row routines may use, each only where the
// processor has it: none, those of 16 bytes (SSE2, SSSE3), or AVX2 too.
enum class VectorUse : uint8_t { None, Narrow, Wide };

struct PaletteMatch;

// A view of a bitmap's pixels: what a copy reads from it and writes into it.
// It owns nothing; the pixels and tables outlive the copy it is made for.
struct Raster {
  PixelFormat format = PixelFormat::Mono;
  int bitsPerPixel = 1;
  int width = 0;
  int height = 0;
  int stride = 0;           // bytes per stored row
  uint8_t* row0 = nullptr;  // the top row
  ptrdiff_t pitch = 0;      // from a row to the one below it; negative when bottom-up
  // At 1 and 8 bits: the colour of each pixel value, 0x00RRGGBB.
  const uint32_t* colorValues = nullptr;
  bool cubeColors = false;  // at 8 bits: the table is the 6 x 6 x 6 colour cube (cubeColor)
  // At 8 bits: the nearest-entry lookup of the table; needed by a copy onto
  // it, and by one from it onto 8 or 1 bits.
  const PaletteMatch* match = nullptr;

  uint8_t* row(int y) const { return row0 + pitch * y; }
  // The first byte of the pixels (the bottom row's when bottom-up) and the
  // one past the last.
  const uint8_t* begin() const { return pitch < 0 ? row0 + pitch * (height - 1) : row0; }
  const uint8_t* end() const { return begin() + static_cast<ptrdiff_t>(stride) * height; }
};

// The pixel format of a depth (1, 8, 16, 24; anything else 32).
constexpr PixelFormat formatOfDepth(int bits) {
  return bits == 1    ? PixelFormat::Mono
         : bits == 8  ? PixelFormat::Index8
         : bits == 16 ? PixelFormat::Rgb555
         : bits == 24 ? PixelFormat::Bgr24
                      : PixelFormat::Bgrx32;
}

// Bytes per row of a DIB of that width and depth (rounded up to 4).
constexpr int32_t dibStride(int32_t width, int32_t depth) { return int32_t((int64_t(width) * depth + 31) / 32 * 4); }

// Entry `index` of the engine's 8-bit colour table: the 6 x 6 x 6 cube,
// index 36 r + 6 g + b at levels 51 k, then black; 0x00RRGGBB.
constexpr uint32_t cubeColor(int index) {
  if (index < 0 || index >= 216) return 0;
  const uint32_t r = static_cast<uint32_t>(index / 36), g = static_cast<uint32_t>(index / 6 % 6);
  const uint32_t b = static_cast<uint32_t>(index % 6);
  return (51 * r) << 16 | (51 * g) << 8 | 51 * b;
}

}  // namespace kv
