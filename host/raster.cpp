/*
 * Draws, fills and converts pixels in memory that the caller owns and describes with a Raster; the
 * only state kept here is constant tables. The drawing calls clip first, then turn the colour into
 * the depth's pixel value once with encodeColor and store that value. withDepth turns the run-time
 * depth into a compile-time constant, from which decodeAt, encodeAt and storeAt pick their branch.
 * drawRaster takes a row converter when the depths differ and moves rows as bytes when they agree.
 */
#include "host/raster.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {
namespace {

// The same colours as kPaletteColors, in the form that palette8 hands out. The memset makes
// entries 216 to 255 black and clears the reserved byte of each entry. Entry 123, for example, has
// levels 3, 2 and 3 (108 + 12 + 3), so it is (153, 102, 153).
struct Palette {
  RGBQUAD entries[256];
  Palette() {
    memset(entries, 0, sizeof(entries));
    for (int i = 0; i < 216; ++i) {
      entries[i].rgbRed = BYTE(51 * (i / 36));
      entries[i].rgbGreen = BYTE(51 * (i / 6 % 6));
      entries[i].rgbBlue = BYTE(51 * (i % 6));
    }
  }
};

const Palette kPalette;

// Checks no bounds: x and y must already be clipped. Both products are widened to intptr_t first,
// so a large raster does not overflow 32 bits.
inline uint8_t* at(const Raster& r, int32_t x, int32_t y) {
  return r.bits + intptr_t(y) * r.rowBytes + intptr_t(x) * (r.depth / 8);
}

// Per channel value, its share of the depth-8 index 36r + 6g + b: the
// nearest of the six levels, (c + 25) / 51, times the channel's weight.
struct CubeShares {
  // A byte is enough for each share and for their sum: the largest is 180 + 30 + 5 = 215, the last
  // colour of the cube.
  uint8_t red[256]{}, green[256]{}, blue[256]{};
  constexpr CubeShares() {
    for (int c = 0; c < 256; ++c) {
      // Adding 25, half of 51 rounded down, makes the division round to the nearest level: 25
      // gives 50 / 51 = 0, 26 gives 1, and 255 gives 280 / 51 = 5.
      const int level = (c + 25) / 51;
      red[c] = uint8_t(36 * level);
      green[c] = uint8_t(6 * level);
      blue[c] = uint8_t(level);
    }
  }
};

constexpr CubeShares kCube;

// The palette as 0x00RRGGBB.
struct PaletteColors {
  Color values[256]{};
  constexpr PaletteColors() {
    for (int i = 0; i < 216; ++i)
      values[i] = Color(51 * (i / 36)) << 16 | Color(51 * (i / 6 % 6)) << 8 | Color(51 * (i % 6));
  }
};

constexpr PaletteColors kPaletteColors;

// memcpy is used because p need not be aligned for a 16- or 32-bit write. At 24 bits exactly three
// bytes are written, so the next pixel, or whatever follows the row, stays untouched.
template <int32_t D>
inline void storeAt(uint8_t* p, uint32_t v) {
  if constexpr (D == 8) {
    *p = uint8_t(v);
  } else if constexpr (D == 16) {
    const uint16_t w = uint16_t(v);
    memcpy(p, &w, 2);
  } else if constexpr (D == 24) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else {
    memcpy(p, &v, 4);
  }
}

template <int32_t D>
inline uint32_t encodeAt(Color color) {
  const uint32_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  if constexpr (D == 8) return uint32_t(kCube.red[r] + kCube.green[g] + kCube.blue[b]);
  // Each channel loses its low three bits and bit 15 stays 0: 0xFF8040 gives 31, 16 and 8, packed
  // as 0x7E08.
  if constexpr (D == 16) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  return color & 0x00FFFFFF;
}

template <int32_t D>
inline Color decodeAt(const uint8_t* p) {
  if constexpr (D == 8) {
    // Any byte may be looked up: the table has 256 values, and those from 216 on stay 0 from its
    // initialiser.
    return kPaletteColors.values[*p];
  } else if constexpr (D == 16) {
    uint16_t w;
    memcpy(&w, p, 2);
    // The top three of the five bits are repeated at the bottom, so that 31 becomes 255 and not
    // 248, and 0 stays 0. Shifting the result right by three gives k back, so encoding a decoded
    // 16-bit colour loses nothing more.
    auto widen = [](uint32_t k) { return (k << 3) | (k >> 2); };
    return widen(w >> 10 & 31) << 16 | widen(w >> 5 & 31) << 8 | widen(w & 31);
  } else {
    return Color(p[2]) << 16 | Color(p[1]) << 8 | p[0];
  }
}

// Calls f with the depth as a constant: the row loops are made for each
// depth, with no test of it per pixel.
template <class F>
inline void withDepth(int32_t depth, F f) {
  // There is no default: for another depth f is not called, and callers rely on what they set
  // beforehand. decode then returns 0, converter returns null and store writes nothing.
  switch (depth) {
    case 8: f(std::integral_constant<int32_t, 8>()); break;
    case 16: f(std::integral_constant<int32_t, 16>()); break;
    case 24: f(std::integral_constant<int32_t, 24>()); break;
    case 32: f(std::integral_constant<int32_t, 32>()); break;
  }
}

inline void store(uint8_t* p, int32_t depth, uint32_t v) {
  withDepth(depth, [&](auto d) { storeAt<d>(p, v); });
}

inline Color decode(const uint8_t* p, int32_t depth) {
  Color c = 0;
  withDepth(depth, [&](auto d) { c = decodeAt<d>(p); });
  return c;
}

// n pixels from depth S to depth D, through 0x00RRGGBB.
template <int32_t S, int32_t D>
void convertPixels(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t n) {
  for (int32_t i = 0; i < n; ++i, s += S / 8, d += D / 8) storeAt<D>(d, encodeAt<D>(decodeAt<S>(s)));
}

#if defined(__SSE2__)
// 32 to 8 bits, 16 pixels at a time; the rest one by one. The level of a
// channel value c is (c + 25) / 51, which is ((c + 25) * 1286) >> 16 for
// every c of 0..255.
void convert32To8(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t n) {
  const __m128i low = _mm_set1_epi32(0xFF), bias = _mm_set1_epi16(25), scale = _mm_set1_epi16(1286);
  const __m128i red = _mm_set1_epi16(36), green = _mm_set1_epi16(6);
  int32_t i = 0;
  // Each round reads exactly 64 bytes and writes 16, so it does not pass the end of either row.
  for (; i + 16 <= n; i += 16) {
    __m128i index[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * (i + 8 * half)));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * (i + 8 * half + 4)));
      auto level = [&](int shift) {
        const __m128i by = _mm_cvtsi32_si128(shift);
        // The masked values are at most 255, so the signed saturation of the pack cannot change
        // them; it puts eight channel values in 16-bit lanes in pixel order.
        const __m128i c =
            _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(a, by), low), _mm_and_si128(_mm_srl_epi32(b, by), low));
        return _mm_mulhi_epu16(_mm_add_epi16(c, bias), scale);
      };
      index[half] =
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(level(16), red), _mm_mullo_epi16(level(8), green)), level(0));
    }
    // The indices are at most 215, so packing to unsigned bytes does not saturate.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(index[0], index[1]));
  }
  convertPixels<32, 8>(s + 4 * i, d + i, n - i);
}
#endif

// One row of n pixels from depth S to depth D.
template <int32_t S, int32_t D>
void convertRow(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t n) {
#if defined(__SSE2__)
  if constexpr (S == 32 && D == 8) return convert32To8(s, d, n);
#endif
  if constexpr ((S == 24 || S == 32) && (D == 24 || D == 32)) {
    // Four bytes at a time but for the last pixel, which might end the
    // row: at 24 bits the fourth byte is the next pixel's, written after.
    int32_t i = 0;
    for (; i + 1 < n; ++i, s += S / 8, d += D / 8) {
      uint32_t v;
      memcpy(&v, s, 4);
      // Clears the unused byte of a 32-bit pixel, or the first byte of the next pixel at 24 bits,
      // so a 32-bit result always has 0 on top.
      v &= 0x00FFFFFF;
      memcpy(d, &v, 4);
    }
    // One pixel is left here, or none if n is 0; it goes through the loads and stores of exact
    // width.
    return convertPixels<S, D>(s, d, n - i);
  }
  convertPixels<S, D>(s, d, n);
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int32_t);

RowConverter converter(int32_t from, int32_t to) {
  RowConverter f = nullptr;
  // s and d are integral constants, so they can serve as template arguments; the nested calls
  // cover the sixteen pairs of depths. If either depth is unknown, f stays null.
  withDepth(from, [&](auto s) { withDepth(to, [&](auto d) { f = convertRow<s, d>; }); });
  return f;
}

// The part of (x, y, w, h) inside the raster, as [x0, x1) x [y0, y1).
struct Clip {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Works in 64 bits so that x + w cannot overflow. With x = -3, w = 10 and a width of 5, the
// columns become [0, 5). A negative w puts x1 at or before x0, which empty() reports.
Clip clip(const Raster& r, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (!r.bits) return {0, 0, 0, 0};
  return {int32_t(std::clamp<int64_t>(x, 0, r.width)), int32_t(std::clamp<int64_t>(y, 0, r.height)),
          int32_t(std::clamp<int64_t>(x + w, 0, r.width)), int32_t(std::clamp<int64_t>(y + h, 0, r.height))};
}

bool inside(const Raster& r, int32_t x, int32_t y) { return r.bits && x >= 0 && y >= 0 && x < r.width && y < r.height; }

}  // namespace

// Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, 16 bytes.
int32_t rowBytesFor(int32_t width, int32_t depth) { return int32_t((int64_t(width) * depth + 31) / 32 * 4); }

const RGBQUAD* palette8() { return kPalette.entries; }

uint32_t encodeColor(Color color, int32_t depth) {
  uint32_t v = color & 0x00FFFFFF;
  withDepth(depth, [&](auto d) { v = encodeAt<d>(color); });
  return v;
}

Color pixelAt(const Raster& r, int32_t x, int32_t y) { return inside(r, x, y) ? decode(at(r, x, y), r.depth) : 0; }

void putPixel(const Raster& r, int32_t x, int32_t y, Color color) {
  if (inside(r, x, y)) store(at(r, x, y), r.depth, encodeColor(color, r.depth));
}

void fillRect(const Raster& r, int32_t x, int32_t y, int32_t width, int32_t height, Color color) {
  const Clip c = clip(r, x, y, width, height);
  if (c.empty()) return;
  const uint32_t v = encodeColor(color, r.depth);
  const size_t bytes = size_t(c.x1 - c.x0) * (r.depth / 8);
  uint8_t* first = at(r, c.x0, c.y0);
  // One row by pixels, the others copied from it.
  for (uint8_t* p = first; p < first + bytes; p += r.depth / 8) store(p, r.depth, v);
  // Only the clipped span is copied, so pixels beside the rectangle and the padding at the row
  // ends keep their values.
  for (int32_t row = c.y0 + 1; row < c.y1; ++row) memcpy(at(r, c.x0, row), first, bytes);
}

void fillRaster(const Raster& r, Color color) { fillRect(r, 0, 0, r.width, r.height, color); }

// Walks the whole line and tests each pixel, so clipping does not change which pixels the visible
// part hits; a line far outside still costs its full length. The 64-bit state keeps differences
// between extreme coordinates from overflowing.
void drawLine(const Raster& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color color) {
  if (!r.bits) return;
  const uint32_t v = encodeColor(color, r.depth);
  int64_t x = x1, y = y1;
  const int64_t dx = std::abs(int64_t(x2) - x1), dy = -std::abs(int64_t(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    if (x >= 0 && y >= 0 && x < r.width && y < r.height) store(at(r, int32_t(x), int32_t(y)), r.depth, v);
    if (x == x2 && y == y2) break;
    // Doubled once before both tests, so that the x step does not influence the y test. From (0,
    // 0) to (3, 1) err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void readRgb(const Raster& r, int32_t x, int32_t y, int32_t n, uint8_t* rgb) {
  const uint8_t* p = at(r, x, y);
  withDepth(r.depth, [&](auto d) {
    for (int32_t i = 0; i < n; ++i, p += d / 8, rgb += 3) {
      const Color c = decodeAt<d>(p);
      rgb[0] = uint8_t(c >> 16);
      rgb[1] = uint8_t(c >> 8);
      rgb[2] = uint8_t(c);
    }
  });
}

// Depths 8 and 16 store rounded or shortened colours, so readRgb may return other bytes: a channel
// of 128 comes back as 153 at depth 8.
void writeRgb(const Raster& r, int32_t x, int32_t y, int32_t n, const uint8_t* rgb) {
  uint8_t* p = at(r, x, y);
  withDepth(r.depth, [&](auto d) {
    for (int32_t i = 0; i < n; ++i, p += d / 8, rgb += 3)
      storeAt<d>(p, encodeAt<d>(Color(rgb[0]) << 16 | Color(rgb[1]) << 8 | rgb[2]));
  });
}

void drawRaster(const Raster& dst, int32_t x, int32_t y, const Raster& src) {
  if (!src.bits) return;
  const Clip c = clip(dst, x, y, src.width, src.height);
  if (c.empty()) return;
  const int32_t n = c.x1 - c.x0;
  // What was clipped off at the left or top is skipped in the source: x = -3 gives c.x0 = 0 and sx
  // = 3. The clip also ends at x + src.width, so the reads stay inside the source.
  const int32_t sx = int32_t(int64_t(c.x0) - x);
  const int32_t sy0 = int32_t(int64_t(c.y0) - y);
  const int32_t rows = c.y1 - c.y0;
  if (dst.depth != src.depth) {
    const RowConverter convert = converter(src.depth, dst.depth);
    if (!convert) return;
    for (int32_t row = 0; row < rows; ++row) convert(at(src, sx, sy0 + row), at(dst, c.x0, c.y0 + row), n);
    return;
  }
  // A picture drawn into itself: rows in the order that reads each before it is written.
  const bool upward = src.bits == dst.bits && y > 0;
  for (int32_t i = 0; i < rows; ++i) {
    // Drawn one row down in a raster of three rows, row 1 goes to row 2 before row 0 goes to row
    // 1; the other order would repeat row 0.
    const int32_t row = upward ? rows - 1 - i : i;
    // memmove, because with y = 0 the source and destination spans of one row can overlap.
    memmove(at(dst, c.x0, c.y0 + row), at(src, sx, sy0 + row), size_t(n) * (dst.depth / 8));
  }
}

}  // namespace host
