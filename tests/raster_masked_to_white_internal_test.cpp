// The raster core's masked copy onto 16 or 32 bits that keeps only white's
// bits where the destination stays (bit 15, or the fourth byte, cleared: the
// bitmap layer's AND with white folded into the choice): at every mask bit
// offset and width, inside the bitmaps and
// where a row's last piece ends one, top-down and bottom-up, by the plain
// loops and by the vector routines, against a per-pixel model; every stored
// byte, those around the copy untouched.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "raster/copy.h"
#include "raster/raster.h"

namespace {

using kv::Area;
using kv::PixelFormat;
using kv::Raster;
using kv::VectorUse;

// Pixels of its own behind a view: `stride` bytes a row, bottom-up rows
// with a negative pitch as a DIB has them.
struct Bitmap {
  std::vector<uint8_t> bytes;
  Raster view;

  Bitmap(int width, int height, int bits, int stride, bool topDown, std::mt19937& rng)
      : bytes(size_t(stride) * size_t(height)) {
    for (uint8_t& b : bytes) b = uint8_t(rng());
    view.format = bits == 1 ? PixelFormat::Mono : bits == 16 ? PixelFormat::Rgb555 : PixelFormat::Bgrx32;
    view.bitsPerPixel = bits;
    view.width = width;
    view.height = height;
    view.stride = stride;
    view.row0 = topDown ? bytes.data() : bytes.data() + ptrdiff_t(stride) * (height - 1);
    view.pitch = topDown ? stride : -stride;
  }
  Bitmap(const Bitmap& other) : bytes(other.bytes), view(other.view) {
    view.row0 = bytes.data() + (other.view.row0 - other.bytes.data());
  }
  int bytesPerPixel() const { return view.bitsPerPixel / 8; }
  uint32_t pixel(int x, int y) const {
    uint32_t v = 0;
    memcpy(&v, view.row(y) + bytesPerPixel() * x, size_t(bytesPerPixel()));
    return v;
  }
  void setPixel(int x, int y, uint32_t v) { memcpy(view.row(y) + bytesPerPixel() * x, &v, size_t(bytesPerPixel())); }
  bool bit(int x, int y) const { return (view.row(y)[x >> 3] >> (7 - (x & 7))) & 1u; }
};

// The copy as the bitmap layer's AND and OR steps give it where the colours
// are black under the mask's ones: the destination's bits of white where a
// mask bit says it stays, the source's pixel elsewhere.
void model(const Bitmap& s, Bitmap& d, const Bitmap& m, const Area& a, bool keepOnes, bool toWhite) {
  const uint32_t white = !toWhite ? ~0u : d.bytesPerPixel() == 2 ? 0x7FFFu : 0x00FFFFFFu;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const bool stays = m.bit(a.mx + x, a.my + y) == keepOnes;
      const uint32_t v = stays ? d.pixel(a.dx + x, a.dy + y) & white : s.pixel(a.sx + x, a.sy + y);
      d.setPixel(a.dx + x, a.dy + y, v);
    }
  }
}

// Masks 48 pixels wide with rows of 6 and of 8 bytes, so that a group's
// bits start anywhere from eight bytes before the end of a row to its last,
// and masks of 2 and 3 bytes a row, shorter than the four a group's bits
// are read as; destinations whose rows end with the copy or go on past it;
// with and without the AND with white.
TEST(RasterMaskedToWhite, EveryMaskOffsetAndWidthGivesTheModelsBytes) {
  for (int bits : {16, 32})
    for (VectorUse vectors : {VectorUse::None, VectorUse::Wide}) {
      for (int maskStride : {2, 3, 6, 8}) {
        const int maskWidth = maskStride < 6 ? 8 * maskStride : 48;
        for (bool topDown : {true, false}) {
          for (bool keepOnes : {true, false}) {
            for (int offset = 0; offset < maskWidth; ++offset) {
              for (int width = 1; width + offset <= maskWidth && width <= 40; ++width) {
                for (bool atEnd : {true, false})
                  for (bool toWhite : {true, false}) {
                    std::mt19937 rng{uint32_t(width * 131 + offset * 7 + maskStride + topDown * 2 + keepOnes)};
                    const int dw = atEnd ? width + 1 : 50;
                    Bitmap s(48, 3, bits, 48 * bits / 8, topDown, rng), m(maskWidth, 3, 1, maskStride, topDown, rng);
                    Bitmap d(dw, 3, bits, kv::dibStride(dw, bits), topDown, rng);
                    Bitmap expected = d;
                    const Area a{offset, 1, 1, 1, width, 2, offset, 1};
                    model(s, expected, m, a, keepOnes, toWhite);
                    kv::copyMaskedSameFormat(s.view, d.view, m.view, a, keepOnes, vectors, toWhite);
                    ASSERT_EQ(d.bytes, expected.bytes)
                        << bits << " bits, " << (vectors == VectorUse::Wide ? "vectors" : "plain") << ", mask rows of "
                        << maskStride << " bytes, " << (topDown ? "top-down" : "bottom-up")
                        << (keepOnes ? ", kept" : ", copied") << " where 1, bit offset " << offset << ", width "
                        << width << (atEnd ? ", ending the destination" : "")
                        << (toWhite ? ", to white" : ", every bit");
                  }
              }
            }
          }
        }
      }
    }
}

// Without `toWhite` the same copy keeps every bit of what stays.
TEST(RasterMaskedToWhite, WithoutItWhatStaysKeepsEveryBit) {
  for (int bits : {16, 32}) {
    const uint32_t outside = bits == 16 ? 0x8000u : 0xFF000000u;
    std::mt19937 rng{3};
    Bitmap s(32, 2, bits, 32 * bits / 8, true, rng), m(32, 2, 1, 4, true, rng),
        d(32, 2, bits, 32 * bits / 8, true, rng);
    for (int x = 0; x < 32; ++x) d.setPixel(x, 0, outside);
    memset(m.view.row(0), 0xFF, 4);
    for (VectorUse vectors : {VectorUse::None, VectorUse::Wide}) {
      for (bool toWhite : {false, true}) {
        Bitmap t = d;
        kv::copyMaskedSameFormat(s.view, t.view, m.view, Area{0, 0, 0, 0, 32, 1, 0, 0}, true, vectors, toWhite);
        for (int x = 0; x < 32; ++x) ASSERT_EQ(t.pixel(x, 0), toWhite ? 0 : outside) << bits << " bits, pixel " << x;
      }
    }
  }
}

}  // namespace
