// Raw pixel access to the plugin's bitmaps for the bitmap layer's tests, and
// the fixture they share.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "bitmap/surface_bitmap.h"
#include "platform/win32.h"
#include "tests/support/fixture.h"
#include "tests/support/plugin_switches.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

namespace bitmaptest {

// The stored pixel values of a DIB section: the palette index at depth 8,
// the 5-5-5 word at 16, 0xRRGGBB at 24, the whole 32-bit word at 32.
class Pixels {
 public:
  explicit Pixels(HBITMAP bitmap) {
    DIBSECTION ds;
    memset(&ds, 0, sizeof ds);
    if (bitmap && GetObjectA(bitmap, sizeof ds, &ds) == int(sizeof ds)) {
      bits_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
      stride_ = ds.dsBm.bmWidthBytes;
      depth_ = ds.dsBm.bmBitsPixel;
      width_ = ds.dsBm.bmWidth;
      height_ = ds.dsBm.bmHeight;
      topDown_ = ds.dsBmih.biHeight < 0;
    }
    GdiFlush();
  }

  bool valid() const { return bits_ != nullptr; }
  int depth() const { return depth_; }
  int stride() const { return stride_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool topDown() const { return topDown_; }

  uint32_t get(int x, int y) const {
    const uint8_t* p = at(x, y);
    switch (depth_) {
      case 8: return p[0];
      case 16: return uint32_t(p[0] | p[1] << 8);
      case 24: return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
      default: return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    }
  }
  void set(int x, int y, uint32_t v) {
    uint8_t* p = at(x, y);
    const int bytes = depth_ / 8;
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
  }

 private:
  uint8_t* at(int x, int y) const { return bits_ + ptrdiff_t(y) * stride_ + ptrdiff_t(x) * (depth_ / 8); }

  uint8_t* bits_ = nullptr;
  int stride_ = 0;
  int depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
};

// GetPixel through a DC of its own (a monochrome mask reads 0 or 0xFFFFFF).
inline COLORREF pixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// A deterministic pseudo-random sequence (xorshift32) for test patterns.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

// A random stored value that every copy at this depth keeps as it is (at 16
// bit 15 is always 0; at 32 the fourth byte 0).
inline uint32_t randomValue(Random& random, int depth) {
  const uint32_t v = random.next();
  switch (depth) {
    case 8: return v & 0xFF;
    case 16: return v & 0x7FFF;
    default: return v & 0xFFFFFF;
  }
}

// The plugin's code linked into the test; the library's tile canvas
// forgotten before each test, since it belonged to the last test's host.
class BitmapFixture : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }

  // Random colours, a third of them white and some so close to white that
  // depths 8 and 16 make them white too.
  HostObject randomPicture(int32_t width, int32_t height, uint32_t seed) {
    auto random = std::make_shared<Random>(seed);
    return patternPicture(width, height, [random](int32_t, int32_t) -> host::Color {
      const uint32_t v = random->next();
      switch (v % 6) {
        case 0:
        case 1: return 0xFFFFFF;
        case 2: return 0xFEFEFE;
        case 3: return 0xF9FFFA;
        default: return (v >> 8) & 0xFFFFFF;
      }
    });
  }

  const kvtest::ForgetTileCanvas forgetTileCanvas_;
};

// Every pixel value of a bitmap, row by row.
inline std::vector<uint32_t> values(SurfaceBitmap* bitmap) {
  Pixels p(bitmap->colorBitmap);
  std::vector<uint32_t> v;
  for (int y = 0; y < bitmap->height; ++y)
    for (int x = 0; x < bitmap->width; ++x) v.push_back(p.get(x, y));
  return v;
}

}  // namespace bitmaptest
