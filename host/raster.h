// The pixels of a DIB section as the host draws on them itself: depth 8
// (indices into the fixed palette), 16 (5-5-5), 24 (B, G, R) and 32 (B, G,
// R, 0), rows top-down. Colours go in and out as 0x00RRGGBB. Every
// operation clips to the raster; a raster without bits (width or height 0)
// takes nothing.
#pragma once

#include <stdint.h>

#include "platform/win32.h"

namespace host {

using Color = uint32_t;

struct Raster {
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t rowBytes = 0;
};

// Bytes of one row, rounded up to four.
int32_t rowBytesFor(int32_t width, int32_t depth);
// The 256 entries of the depth-8 palette: 36r + 6g + b is (51r, 51g, 51b);
// 216 to 255 are black.
const RGBQUAD* palette8();
// The pixel value nearest to `color` at `depth`: at 8 each channel rounds
// to the nearest of the six levels, at 16 it keeps its top five bits.
uint32_t encodeColor(Color color, int32_t depth);

Color pixelAt(const Raster& r, int32_t x, int32_t y);  // 0 outside
void putPixel(const Raster& r, int32_t x, int32_t y, Color color);
void fillRect(const Raster& r, int32_t x, int32_t y, int32_t width, int32_t height, Color color);
void fillRaster(const Raster& r, Color color);
// Bresenham, both ends included.
void drawLine(const Raster& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color color);
// Copies `src` with its top-left corner at (x, y) of `dst`, converting
// between depths through 0x00RRGGBB; same-depth copies are bit-exact.
void drawRaster(const Raster& dst, int32_t x, int32_t y, const Raster& src);

// n pixels of row y from column x as R, G, B bytes, and back. The caller
// keeps the span inside the raster.
void readRgb(const Raster& r, int32_t x, int32_t y, int32_t n, uint8_t* rgb);
void writeRgb(const Raster& r, int32_t x, int32_t y, int32_t n, const uint8_t* rgb);

}  // namespace host
