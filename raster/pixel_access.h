// Reading and writing one pixel value of a row, by format. The templates
// inline into the row routines; the switches serve single pixels.
#pragma once

#include <stdint.h>
#include <string.h>

#include "raster/raster.h"

namespace kv {

// Returns the pixel's raw value in its own format, with bit 15 or the fourth byte included. In
// monochrome the leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 5.
template <PixelFormat F>
inline uint32_t loadPixel(const uint8_t* row, int x) {
  if constexpr (F == PixelFormat::Mono) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  } else if constexpr (F == PixelFormat::Index8) {
    return row[x];
  } else if constexpr (F == PixelFormat::Rgb555) {
    uint16_t v;
    // memcpy keeps the read valid whatever the alignment of the row.
    memcpy(&v, row + 2 * x, 2);
    return v;
  } else if constexpr (F == PixelFormat::Bgr24) {
    const uint8_t* p = row + 3 * x;
    // Three single-byte reads, as a four-byte load would run past the last pixel of a row.
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  } else {
    uint32_t v;
    memcpy(&v, row + 4 * x, 4);
    return v;
  }
}

// Bits of v above the format's width are dropped.
template <PixelFormat F>
inline void storePixel(uint8_t* row, int x, uint32_t v) {
  if constexpr (F == PixelFormat::Mono) {
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    // Eight pixels share the byte, so it is read, changed in one bit and written back; two writers
    // on one byte would lose pixels.
    row[x >> 3] = static_cast<uint8_t>((v & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
  } else if constexpr (F == PixelFormat::Index8) {
    row[x] = static_cast<uint8_t>(v);
  } else if constexpr (F == PixelFormat::Rgb555) {
    const uint16_t w = static_cast<uint16_t>(v);
    memcpy(row + 2 * x, &w, 2);
  } else if constexpr (F == PixelFormat::Bgr24) {
    uint8_t* p = row + 3 * x;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    memcpy(row + 4 * x, &v, 4);
  }
}

// Neither x nor y is checked against the bitmap's size, so the caller must have clipped them. The
// format is tested again for each call, which is why row loops use the templates.
inline uint32_t readPixel(const Raster& b, int x, int y) {
  const uint8_t* row = b.row(y);
  switch (b.format) {
    case PixelFormat::Mono: return loadPixel<PixelFormat::Mono>(row, x);
    case PixelFormat::Index8: return loadPixel<PixelFormat::Index8>(row, x);
    case PixelFormat::Rgb555: return loadPixel<PixelFormat::Rgb555>(row, x);
    case PixelFormat::Bgr24: return loadPixel<PixelFormat::Bgr24>(row, x);
    case PixelFormat::Bgrx32: break;
  }
  return loadPixel<PixelFormat::Bgrx32>(row, x);
}

// The Raster is const but its pixels are not: it is only a view, and the write goes through its
// row pointer.
inline void writePixel(const Raster& b, int x, int y, uint32_t v) {
  uint8_t* row = b.row(y);
  switch (b.format) {
    case PixelFormat::Mono: return storePixel<PixelFormat::Mono>(row, x, v);
    case PixelFormat::Index8: return storePixel<PixelFormat::Index8>(row, x, v);
    case PixelFormat::Rgb555: return storePixel<PixelFormat::Rgb555>(row, x, v);
    case PixelFormat::Bgr24: return storePixel<PixelFormat::Bgr24>(row, x, v);
    case PixelFormat::Bgrx32: break;
  }
  storePixel<PixelFormat::Bgrx32>(row, x, v);
}

}  // namespace kv
