#include "host/raster.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace host {
namespace {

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

inline uint8_t* at(const Raster& r, int32_t x, int32_t y) {
  return r.bits + intptr_t(y) * r.rowBytes + intptr_t(x) * (r.depth / 8);
}

inline void store(uint8_t* p, int32_t depth, uint32_t v) {
  switch (depth) {
    case 8: *p = uint8_t(v); break;
    case 16: { uint16_t w = uint16_t(v); memcpy(p, &w, 2); break; }
    case 24: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
    case 32: memcpy(p, &v, 4); break;
  }
}

inline Color decode(const uint8_t* p, int32_t depth) {
  switch (depth) {
    case 8: {
      const RGBQUAD& e = kPalette.entries[*p];
      return Color(e.rgbRed) << 16 | Color(e.rgbGreen) << 8 | e.rgbBlue;
    }
    case 16: {
      uint16_t w;
      memcpy(&w, p, 2);
      auto widen = [](uint32_t k) { return (k << 3) | (k >> 2); };
      return widen(w >> 10 & 31) << 16 | widen(w >> 5 & 31) << 8 | widen(w & 31);
    }
    case 24:
    case 32: return Color(p[2]) << 16 | Color(p[1]) << 8 | p[0];
  }
  return 0;
}

// The part of (x, y, w, h) inside the raster, as [x0, x1) x [y0, y1).
struct Clip {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip clip(const Raster& r, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (!r.bits) return {0, 0, 0, 0};
  return {int32_t(std::clamp<int64_t>(x, 0, r.width)), int32_t(std::clamp<int64_t>(y, 0, r.height)),
          int32_t(std::clamp<int64_t>(x + w, 0, r.width)), int32_t(std::clamp<int64_t>(y + h, 0, r.height))};
}

bool inside(const Raster& r, int32_t x, int32_t y) {
  return r.bits && x >= 0 && y >= 0 && x < r.width && y < r.height;
}

}  // namespace

int32_t rowBytesFor(int32_t width, int32_t depth) { return int32_t((int64_t(width) * depth + 31) / 32 * 4); }

const RGBQUAD* palette8() { return kPalette.entries; }

uint32_t encodeColor(Color color, int32_t depth) {
  const uint32_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  switch (depth) {
    case 8: {
      auto level = [](uint32_t c) { return (c + 25) / 51; };
      return 36 * level(r) + 6 * level(g) + level(b);
    }
    case 16: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default: return color & 0x00FFFFFF;
  }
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
  for (int32_t row = c.y0 + 1; row < c.y1; ++row) memcpy(at(r, c.x0, row), first, bytes);
}

void fillRaster(const Raster& r, Color color) { fillRect(r, 0, 0, r.width, r.height, color); }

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
  const int step = r.depth / 8;
  for (int32_t i = 0; i < n; ++i, p += step, rgb += 3) {
    const Color c = decode(p, r.depth);
    rgb[0] = uint8_t(c >> 16);
    rgb[1] = uint8_t(c >> 8);
    rgb[2] = uint8_t(c);
  }
}

void writeRgb(const Raster& r, int32_t x, int32_t y, int32_t n, const uint8_t* rgb) {
  uint8_t* p = at(r, x, y);
  const int step = r.depth / 8;
  for (int32_t i = 0; i < n; ++i, p += step, rgb += 3)
    store(p, r.depth, encodeColor(Color(rgb[0]) << 16 | Color(rgb[1]) << 8 | rgb[2], r.depth));
}

void drawRaster(const Raster& dst, int32_t x, int32_t y, const Raster& src) {
  if (!src.bits) return;
  const Clip c = clip(dst, x, y, src.width, src.height);
  if (c.empty()) return;
  const int32_t n = c.x1 - c.x0;
  const int32_t sx = int32_t(int64_t(c.x0) - x);
  const int32_t sy0 = int32_t(int64_t(c.y0) - y);
  std::vector<uint8_t> rgb(dst.depth == src.depth ? 0 : size_t(n) * 3);
  // A picture drawn into itself: rows in the order that reads each before it is written.
  const bool upward = src.bits == dst.bits && y > 0;
  for (int32_t i = 0; i < c.y1 - c.y0; ++i) {
    const int32_t row = upward ? c.y1 - c.y0 - 1 - i : i;
    if (dst.depth == src.depth) {
      memmove(at(dst, c.x0, c.y0 + row), at(src, sx, sy0 + row), size_t(n) * (dst.depth / 8));
    } else {
      readRgb(src, sx, sy0 + row, n, rgb.data());
      writeRgb(dst, c.x0, c.y0 + row, n, rgb.data());
    }
  }
}

}  // namespace host
