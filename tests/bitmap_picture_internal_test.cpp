// Bitmaps made from host pictures with and without mask, the masked copy at
// every depth, the mask read directly, tile painting with the library's
// shared tile picture, and copies onto a control's graphics.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/blitter.h"
#include "bitmap/dib.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "platform/device.h"
#include "tests/bitmap_pixels.h"
#include "tests/support/windows_skip.h"

namespace {

using bitmaptest::pixelOf;
using bitmaptest::Pixels;
using bitmaptest::Random;
using bitmaptest::values;
using Bitmap = std::unique_ptr<SurfaceBitmap>;

// Colours are 0xRRGGBB here. White is the one that a masked bitmap turns transparent, so the test
// pictures use it for the pixels that must not be opaque.
constexpr host::Color kWhite = 0xFFFFFF;
constexpr host::Color kRed = 0xFF0000;
constexpr host::Color kGreen = 0x00FF00;
constexpr host::Color kBlue = 0x0000FF;

// White as each depth stores it.
uint32_t whiteAt(int depth) {
  // Depth 8 stores a palette index. Depth 16 has five bits for each channel, so white is fifteen
  // set bits with bit 15 clear. Depths 24 and 32 share the default, which means a 32-bit white is
  // expected with its fourth byte clear.
  switch (depth) {
    case 8: return 215;
    case 16: return 0x7FFF;
    default: return 0xFFFFFF;
  }
}

// COLORREF keeps red in the low byte, the reverse of host::Color. RGB cuts each argument to a
// byte, so the shifts need no masking: 0xFF0000 gives red 0xFF, green 0xFF00 cut to 0 and blue 0,
// which is 0x0000FF.
COLORREF colorref(host::Color c) { return RGB(c >> 16, c >> 8, c); }

// The handler the plugin calls is a plain function; it runs whatever the
// test put here.
std::function<void(HostObject control, HostObject g, int32_t column, int32_t row)> gPaint;
// paintTile takes a plain function pointer, and a lambda with captures does not convert to one,
// hence the detour through gPaint. gPaint must be set before a call that reaches the handler,
// because calling an empty std::function throws.
extern "C" void paintHandler(HostObject control, HostObject g, int32_t column, int32_t row) {
  gPaint(control, g, column, row);
}
// A second slot for handlers called from inside gPaint. Assigning a new function to gPaint while
// it runs would destroy the closure that is still executing, so nested tiles need a slot of their
// own.
std::function<void(HostObject control, HostObject g, int32_t column, int32_t row)> gInnerPaint;
extern "C" void innerPaintHandler(HostObject control, HostObject g, int32_t column, int32_t row) {
  gInnerPaint(control, g, column, row);
}

class BitmapPicture : public bitmaptest::BitmapFixture {
 protected:
  void TearDown() override {
    // The handlers capture locals of the test body by reference, and those are gone by now.
    // Clearing both slots before the base teardown makes sure that no later call can reach them.
    gPaint = nullptr;
    gInnerPaint = nullptr;
    BitmapFixture::TearDown();
  }

  Bitmap fromPicture(HostObject picture, int16_t depth, bool withMask) {
    return Bitmap(blitter.bitmapFromPicture(picture, depth, withMask ? 1 : 0));
  }
  Bitmap make(int16_t width, int16_t height, int16_t depth) { return Bitmap(blitter.newBitmap(width, height, depth)); }
  // The sequence depends on the seed alone and runs row by row, so the same seed, size and depth
  // give the same pixels again. The values go straight into the colour bitmap; the mask, if there
  // is one, is not touched.
  void fill(SurfaceBitmap* bitmap, uint32_t seed) {
    Pixels p(bitmap->colorBitmap);
    Random random(seed);
    for (int y = 0; y < bitmap->height; ++y)
      for (int x = 0; x < bitmap->width; ++x) p.set(x, y, bitmaptest::randomValue(random, p.depth()));
  }

  // googletest builds a new fixture for each test, so a test that sets directPixels to false
  // changes only its own blitter.
  Blitter blitter;
};

TEST_F(BitmapPicture, WhiteRedWhiteWithMaskAtEachDepth) {
  HostObject picture = patternPicture(3, 1, [](int32_t x, int32_t) { return x == 1 ? kRed : kWhite; });
  struct Case {
    int16_t depth;
    uint32_t red;  // as stored
  };
  // Red at depth 16 is 31 in the top one of three five-bit fields: 31 << 10 = 0x7C00. At depths 24
  // and 32 it is the host colour unchanged, and at depth 8 a palette index.
  const Case cases[] = {{8, 180}, {16, 0x7C00}, {24, 0xFF0000}, {32, 0xFF0000}};
  for (const Case& c : cases) {
    Bitmap bitmap = fromPicture(picture, c.depth, true);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 1);
    EXPECT_EQ(bitmap->depth, c.depth);
    EXPECT_EQ(bitmap->hasMask, 1);
    ASSERT_NE(bitmap->maskBitmap, nullptr);
    Pixels p(bitmap->colorBitmap);
    ASSERT_EQ(p.depth(), c.depth);
    // Transparent pixels must be 0 in the colour bitmap, not white: the masked copy ORs the
    // colours onto the destination, and only 0 leaves the destination's bits as they are.
    EXPECT_EQ(p.get(0, 0), 0u) << c.depth;
    EXPECT_EQ(p.get(1, 0), c.red) << c.depth;
    EXPECT_EQ(p.get(2, 0), 0u) << c.depth;
    // In the mask white means transparent and black opaque. An AND with it therefore keeps the
    // destination under white and clears it under black, ready for the OR with the colours.
    EXPECT_EQ(pixelOf(bitmap->maskBitmap, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixelOf(bitmap->maskBitmap, 1, 0), 0u);
    EXPECT_EQ(pixelOf(bitmap->maskBitmap, 2, 0), 0xFFFFFFu);
    EXPECT_FALSE(bitmap->isOpaqueAt(0, 0));
    EXPECT_TRUE(bitmap->isOpaqueAt(1, 0));
    EXPECT_FALSE(bitmap->isOpaqueAt(2, 0));
    // Coordinates outside the mask count as opaque. Pixel 3 is a sharp case: the row has four
    // bytes, so an index taken without a check on the width would land on the padding byte.
    EXPECT_TRUE(bitmap->isOpaqueAt(3, 0)) << "outside the mask";
    EXPECT_TRUE(bitmap->isOpaqueAt(-1, 0)) << "outside the mask";
    ASSERT_NE(bitmap->maskBytes, nullptr);
    // Three mask bytes take a row of four, so a pixel's byte is at y * maskStride + x. Using the
    // width in place of the stride would go wrong from the second row on.
    EXPECT_EQ(bitmap->maskStride, 4);
    EXPECT_EQ(bitmap->maskBytes[0], 0xFF);
    EXPECT_EQ(bitmap->maskBytes[1], 0x00);
    EXPECT_EQ(bitmap->maskBytes[2], 0xFF);
  }
}

TEST_F(BitmapPicture, NoWhiteMeansEveryPixelOpaque) {
  // The diagonal is black, which is stored as 0 just like a transparent pixel's colour. Only the
  // mask can tell the two apart, so black must come out opaque here.
  HostObject picture =
      patternPicture(9, 4, [](int32_t x, int32_t y) { return x == y ? 0x000000u : 0x336699u + uint32_t(x); });
  // Taken before the first bitmap exists. Each bitmap dies at the end of its round of the loop, so
  // after the loop the count must be back at this number.
  const int gdiBefore = kvLiveGdiObjects();
  for (int16_t depth : {8, 16, 24, 32}) {
    Bitmap bitmap = fromPicture(picture, depth, true);
    for (int16_t y = 0; y < 4; ++y) {
      for (int16_t x = 0; x < 9; ++x) {
        EXPECT_EQ(pixelOf(bitmap->maskBitmap, x, y), 0u) << depth;
        EXPECT_TRUE(bitmap->isOpaqueAt(x, y)) << depth;
        EXPECT_EQ(bitmap->maskBytes[y * bitmap->maskStride + x], 0) << depth;
      }
    }
  }
  EXPECT_EQ(kvLiveGdiObjects(), gdiBefore) << "a masked bitmap deletes its section and both masks";
}

TEST_F(BitmapPicture, WithoutMaskWhiteStaysWhiteAndDepthThirtyTwoStays) {
  HostObject picture = patternPicture(5, 2, [](int32_t x, int32_t) { return x % 2 ? kBlue : kWhite; });
  for (int16_t depth : {8, 16, 24, 32}) {
    Bitmap bitmap = fromPicture(picture, depth, false);
    EXPECT_EQ(bitmap->depth, depth);
    EXPECT_EQ(bitmap->hasMask, 0);
    EXPECT_EQ(bitmap->maskBitmap, nullptr);
    EXPECT_EQ(bitmap->maskBytes, nullptr);
    Pixels p(bitmap->colorBitmap);
    EXPECT_EQ(p.depth(), depth) << "bitmapFromPicture keeps the depth, 32 included";
    for (int x = 0; x < 5; ++x) {
      // pixelOf answers with a COLORREF and not with the stored value, so one expectation serves
      // the four depths; blue and white must survive even the palette of depth 8.
      EXPECT_EQ(pixelOf(bitmap->colorBitmap, x, 1), colorref(x % 2 ? kBlue : kWhite)) << depth << " " << x;
      EXPECT_TRUE(bitmap->isOpaqueAt(int16_t(x), 1));
    }
  }
}

// The opaque rectangle is the smallest that holds every opaque pixel, empty
// when the picture is all white, and unbounded without a mask.
TEST_F(BitmapPicture, OpaqueRectangleHoldsExactlyTheOpaquePixels) {
  // The predicate is a plain function pointer, so the lambdas in the table must not capture
  // anything.
  struct Case {
    const char* name;
    int32_t width, height;
    bool (*opaque)(int32_t x, int32_t y);
  };
  // The disc uses doubled coordinates to put its centre between pixels, at 15.5. In the rows next
  // to the centre the test is (2x - 31)² + 1 <= 900, true for x from 1 to 30, so the expected
  // rectangle is 1,1 to 31,31.
  const Case cases[] = {
      {"a disc inside a margin", 32, 32,
       [](int32_t x, int32_t y) { return (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 900; }},
      {"one pixel in the last corner", 7, 5, [](int32_t x, int32_t y) { return x == 6 && y == 4; }},
      {"two pixels far apart", 20, 9, [](int32_t x, int32_t y) { return (x == 3 && y == 7) || (x == 15 && y == 2); }},
      {"every pixel", 6, 3, [](int32_t, int32_t) { return true; }},
      {"no pixel", 8, 8, [](int32_t, int32_t) { return false; }},
  };
  for (const Case& c : cases) {
    auto opaque = c.opaque;
    HostObject picture =
        patternPicture(c.width, c.height, [opaque](int32_t x, int32_t y) { return opaque(x, y) ? 0x3366CCu : kWhite; });
    // The search starts from an inverted rectangle, so the first opaque pixel sets all four sides.
    // Right and bottom are exclusive: the pixels 3,7 and 15,2 give left 3, top 2, right 16, bottom
    // 8.
    int32_t left = c.width, top = c.height, right = 0, bottom = 0;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        if (opaque(x, y))
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1),
          bottom = std::max(bottom, y + 1);
    // With no opaque pixel the rectangle is still inverted, for the 8 x 8 picture left 8 and right
    // 0. The expected form of empty is four zeros.
    if (right <= left) left = top = right = bottom = 0;
    for (int16_t depth : {8, 16, 24, 32}) {
      Bitmap masked = fromPicture(picture, depth, true);
      EXPECT_EQ(masked->opaqueLeft, left) << c.name << ", depth " << depth;
      EXPECT_EQ(masked->opaqueTop, top) << c.name << ", depth " << depth;
      EXPECT_EQ(masked->opaqueRight, right) << c.name << ", depth " << depth;
      EXPECT_EQ(masked->opaqueBottom, bottom) << c.name << ", depth " << depth;
      // The plain bitmap has no mask to bound it, so its rectangle is expected to start at 0 and
      // end at INT32_MAX, not at the picture's size; code that clips to it must not add to the
      // right or bottom side without a thought for overflow.
      Bitmap plain = fromPicture(picture, depth, false);
      EXPECT_EQ(plain->opaqueLeft, 0) << c.name;
      EXPECT_EQ(plain->opaqueTop, 0) << c.name;
      EXPECT_EQ(plain->opaqueRight, INT32_MAX) << c.name << ": without a mask every pixel is copied";
      EXPECT_EQ(plain->opaqueBottom, INT32_MAX) << c.name;
    }
  }
}

// A masked bitmap keeps its opaque pixels exactly and is black where it is
// transparent; the byte mask gives isOpaqueAt's answers pixel for pixel.
TEST_F(BitmapPicture, MaskKeepsOpaquePixelsExactlyAndAgreesWithItsBytes) {
  // The widths 1, 3, 17 and 33 are not multiples of four and so have padding at the end of a mask
  // row, while 64 has none.
  const int32_t sizes[][2] = {{1, 1}, {3, 1}, {17, 5}, {33, 20}, {64, 64}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    HostObject picture = randomPicture(size[0], size[1], seed++);
    for (int16_t depth : {8, 16, 24, 32}) {
      // Both come from the same picture at the same depth. The plain one shows what each colour is
      // stored as, and the masked one is checked against it.
      Bitmap plain = fromPicture(picture, depth, false), masked = fromPicture(picture, depth, true);
      ASSERT_NE(masked->maskBytes, nullptr);
      Pixels p(plain->colorBitmap), m(masked->colorBitmap);
      int transparent = 0;
      for (int16_t y = 0; y < size[1]; ++y) {
        for (int16_t x = 0; x < size[0]; ++x) {
          const bool opaque = masked->isOpaqueAt(x, y);
          ASSERT_EQ(masked->maskBytes[y * masked->maskStride + x], opaque ? 0 : 0xFF)
              << "depth " << depth << " pixel " << x << "," << y;
          // White is judged by the stored value, not by the picture's colour: a colour that the
          // depth rounds to white has to be transparent too.
          ASSERT_EQ(opaque, p.get(x, y) != whiteAt(depth)) << "white is transparent, depth " << depth;
          ASSERT_EQ(m.get(x, y), opaque ? p.get(x, y) : 0u) << "depth " << depth << " pixel " << x << "," << y;
          transparent += !opaque;
        }
      }
      // The pictures of one and three pixels may by chance hold no white at all, so transparent
      // pixels are demanded only of the larger ones.
      if (size[0] * size[1] > 10) {
        EXPECT_GT(transparent, 0);
      }
    }
  }
}

// The masked copy: the source where the mask is opaque, the destination
// unchanged where it is transparent, whatever the destination's values (at
// depth 8 every index, also those that AND with palette white would change).
TEST_F(BitmapPicture, MaskedCopyKeepsTheDestinationWhereTransparentAtEveryDepth) {
  HostObject picture = randomPicture(33, 21, 77);
  struct Case {
    int32_t sx, sy, width, height, dx, dy;
  };
  // The first copy fits inside the 40 x 30 destination. The second starts left of it and runs past
  // the bottom (25 + 10 = 35), and the third passes the right and the bottom edge (20 + 33 = 53,
  // 15 + 21 = 36).
  const Case cases[] = {{0, 0, 33, 21, 4, 5}, {3, 2, 20, 10, -2, 25}, {0, 0, 33, 21, 20, 15}};
  for (int16_t depth : {8, 16, 24, 32}) {
    Bitmap sprite = fromPicture(picture, depth, true);
    Pixels s(sprite->colorBitmap);
    for (const Case& c : cases) {
      Bitmap destination = make(40, 30, depth);  // at depth 32 a buffer of bufferDepth(32)
      fill(destination.get(), uint32_t(depth) + uint32_t(c.dx));
      const std::vector<uint32_t> before = values(destination.get());
      blitter.copy(sprite.get(), c.sx, c.sy, c.width, c.height, destination.get(), c.dx, c.dy);
      const std::vector<uint32_t> after = values(destination.get());
      int kept = 0, written = 0;
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          // Goes back from a destination pixel to its source pixel. In the second case destination
          // 0,25 is source 0 + 2 + 3 = 5 and 25 - 25 + 2 = 2.
          const int i = x - c.dx + c.sx, j = y - c.dy + c.sy;
          // The bounds on i and j have to be part of this, because isOpaqueAt answers true outside
          // the mask and would turn an uncopied pixel into an expected write.
          const bool covered = x >= c.dx && x < c.dx + c.width && y >= c.dy && y < c.dy + c.height && i < 33 &&
                               j < 21 && i >= 0 && j >= 0;
          const bool opaque = covered && sprite->isOpaqueAt(int16_t(i), int16_t(j));
          // The fourth byte of a 32-bit source value is dropped, since the copy does not carry it
          // over; at the smaller depths the AND changes nothing.
          const uint32_t expected = opaque ? s.get(i, j) & 0xFFFFFF : before[size_t(y * 40 + x)];
          ASSERT_EQ(after[size_t(y * 40 + x)], expected)
              << "depth " << depth << " copy to " << c.dx << "," << c.dy << " at pixel " << x << "," << y;
          kept += covered && !opaque;
          written += opaque;
        }
      }
      // Guards against a case that proves nothing: each copy must meet both transparent and opaque
      // pixels inside the destination.
      EXPECT_GT(kept, 0);
      EXPECT_GT(written, 0);
    }
  }
}

// The masked copy gives each pixel under an opaque mask pixel the source's
// colour and leaves every other destination pixel as it was, clipped or
// not; at depth 32 with 24-bit buffers the same from the colours made at
// the buffers' depth and from the picture's own. (16-bit pixels are 5-5-5,
// bit 15 clear, and 32-bit ones have their fourth byte clear, as every copy
// writes them.)
TEST_F(BitmapPicture, MaskedCopyTakesTheSourceExactlyWhereTheMaskIsOpaque) {
  HostObject picture = randomPicture(29, 17, 31);
  Random random(4);
  for (int16_t depth : {8, 16, 24, 32}) {
    Bitmap sprite = fromPicture(picture, depth, true);
    // The second set of colours exists only where the picture's depth of 32 differs from the 24
    // bits of the buffers. At the other depths the copy has colorBitmap alone to draw from.
    EXPECT_EQ(sprite->paintBitmap != nullptr, depth == 32 && blitter.bufferDepth(depth) == 24) << depth;
    Pixels colors(sprite->colorBitmap);
    for (int n = 0; n < 40; ++n) {
      // The ranges reach past both bitmaps on purpose: the source starts from -2 to 31 and -2 to
      // 19 in a 29 x 17 picture, the sizes from 0 to 31 and 0 to 19, the destination from -10 to
      // 39 and -10 to 29 in 40 x 30. Empty copies and copies wholly outside are among them.
      const int32_t sx = int32_t(random.next() % 34) - 2, sy = int32_t(random.next() % 22) - 2;
      const int32_t w = int32_t(random.next() % 32), h = int32_t(random.next() % 20);
      const int32_t dx = int32_t(random.next() % 50) - 10, dy = int32_t(random.next() % 40) - 10;
      // Drawn once for both passes of the inner loop, so that the copy from either set of colours
      // starts from the same destination.
      const uint32_t seed = random.next();
      for (int own = 0; own < (sprite->paintBitmap ? 2 : 1); ++own) {
        HBITMAP paint = sprite->paintBitmap;
        // With this pointer null the copy has to use colorBitmap. The handle is kept in paint
        // meanwhile and is put back right after the copy.
        if (own) sprite->paintBitmap = nullptr;
        Bitmap destination = make(40, 30, depth);
        Pixels d(destination->colorBitmap);
        Random content(seed);
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 40; ++x)
            d.set(x, y, content.next() & (depth == 16 ? 0x7FFFu : depth == 32 ? 0xFFFFFFu : 0xFFFFFFFFu));
        // Starts as the untouched destination, and the loops then replace just the pixels that the
        // copy should write. Comparing the whole bitmap afterwards also catches writes outside the
        // rectangle.
        std::vector<uint32_t> expected = values(destination.get());
        for (int32_t j = 0; j < h; ++j)
          for (int32_t i = 0; i < w; ++i) {
            const int32_t px = sx + i, py = sy + j, tx = dx + i, ty = dy + j;
            // Clips pixel by pixel against source and destination, which is slow but independent
            // of the rectangle arithmetic under test.
            if (px < 0 || py < 0 || px >= 29 || py >= 17 || tx < 0 || ty < 0 || tx >= 40 || ty >= 30) continue;
            if (sprite->isOpaqueAt(int16_t(px), int16_t(py)))
              expected[size_t(ty * 40 + tx)] = colors.get(px, py) & (depth == 32 ? 0xFFFFFFu : 0xFFFFFFFFu);
          }
        blitter.copy(sprite.get(), sx, sy, w, h, destination.get(), dx, dy);
        // Must come before the assertion, which leaves the test when it fails. The loop condition
        // reads this pointer as well: left null, the later rounds would run one pass instead of
        // two.
        sprite->paintBitmap = paint;
        ASSERT_EQ(values(destination.get()), expected)
            << "depth " << depth << (own ? " from the picture's colours" : "") << ": copy of " << sx << "," << sy << " "
            << w << "x" << h << " to " << dx << "," << dy;
      }
    }
  }
}

TEST_F(BitmapPicture, MaskedTileCopyCopiesOnceForEachChunk) {
  KV_NEEDS_DEVICE();
  blitter.directPixels = false;  // the GDI calls of the reference path
  HostObject picture = randomPicture(64, 64, 5);
  Bitmap sprite = fromPicture(picture, 8, true), destination = make(128, 128, 8);
  kvWatchBitmap(destination->colorBitmap);
  kvClearWatchedBlits();
  // A 100 x 60 area from a 64 x 64 source falls into two chunks, 64 wide at 0 and 36 wide at 64,
  // each 60 high. Two calls for each make the four blits expected below.
  blitter.tileCopy(sprite.get(), 0, 0, 100, 60, destination.get(), 0, 0);
  // Each chunk: the AND with the mask, then the OR with the colours.
  const KvBlitRecord expected[] = {
      {0, 0, 64, 60, SRCAND}, {0, 0, 64, 60, SRCPAINT}, {64, 0, 36, 60, SRCAND}, {64, 0, 36, 60, SRCPAINT}};
  ASSERT_EQ(kvWatchedBlitCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const KvBlitRecord r = kvWatchedBlit(i);
    EXPECT_EQ(r.x, expected[i].x);
    EXPECT_EQ(r.width, expected[i].width);
    EXPECT_EQ(r.height, expected[i].height);
    EXPECT_EQ(r.rop, expected[i].rop);
  }
  // Stops the watch while the destination still exists; it is deleted when the test returns.
  kvWatchBitmap(nullptr);
}

// A masked copy whose DC cannot be made is reported and draws nothing: the
// colours are not ORed over pixels that the mask did not clear.
TEST_F(BitmapPicture, MaskedCopyWithoutItsDCsDrawsNothing) {
  KV_NEEDS_DEVICE();
  blitter.directPixels = false;  // the GDI calls of the reference path
  HostObject picture = randomPicture(16, 16, 9);
  for (int16_t depth : {8, 16, 24, 32}) {
    Bitmap sprite = fromPicture(picture, depth, true), destination = make(16, 16, depth);
    Pixels d(destination->colorBitmap);
    // The braces matter: with parentheses this line would declare a function named content instead
    // of an object.
    Random content{uint32_t(depth)};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        d.set(x, y, content.next() & (depth == 16 ? 0x7FFFu : depth == 32 ? 0xFFFFFFu : 0xFFFFFFFFu));
    const std::vector<uint32_t> before = values(destination.get());
    // One failure takes away the source DC alone, two take away both. The same before serves both
    // rounds, because the first must leave the destination as it was.
    for (int failures : {1, 2}) {
      kvClearDebugOutput();
      kvFailDCCreations(failures);
      blitter.copy(sprite.get(), 0, 0, 16, 16, destination.get(), 0, 0);
      // The messages carry no line break, so two of them run together in the collected output.
      EXPECT_EQ(std::string(kvDebugOutput()), failures == 1 ? "srcDC is nil" : "srcDC is nildestDC is nil");
      EXPECT_EQ(values(destination.get()), before) << "depth " << depth << ", " << failures << " DCs missing";
    }
  }
}

TEST_F(BitmapPicture, MissingDCWhileDrawingThePictureIsReported) {
  KV_NEEDS_DEVICE();
  HostObject picture = patternPicture(4, 4, [](int32_t, int32_t) { return kBlue; });
  kvClearDebugOutput();
  kvFailDCCreations(1);
  Bitmap bitmap = fromPicture(picture, 24, false);
  EXPECT_EQ(std::string(kvDebugOutput()), "destDC is nil");
  // The failed DC costs only the drawing: the caller still gets a bitmap of the right size, with
  // its pixels at 0.
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(values(bitmap.get()), std::vector<uint32_t>(16, 0u)) << "a 4 x 4 bitmap with nothing drawn";
}

TEST_F(BitmapPicture, TilePictureIsMadeAnewAtEachChangeOfDepthOnly) {
  Bitmap eight = make(128, 128, 8), sixteen = make(128, 128, 16);
  int calls = 0;
  gPaint = [&](HostObject, HostObject, int32_t, int32_t) { ++calls; };
  struct Step {
    SurfaceBitmap* bitmap;
    int newPictures;  // made so far
    int32_t depth;
  };
  // newPictures is a running total. Going back to depth 8 makes a third picture, because one
  // picture is kept at a time and the first of depth 8 was released at the change to 16.
  const Step steps[] = {{eight.get(), 1, 8},    {eight.get(), 1, 8}, {sixteen.get(), 2, 16},
                        {sixteen.get(), 2, 16}, {eight.get(), 3, 8}, {eight.get(), 3, 8}};
  rt().resetServiceCalls();
  HostObject previous = nullptr;
  for (const Step& s : steps) {
    s.bitmap->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(rt().serviceCalls("newPicture"), s.newPictures);
    ASSERT_NE(sTilePic, nullptr);
    EXPECT_EQ(sTilePicDepth, s.depth);
    EXPECT_EQ(rt().pictureDepth(sTilePic), s.depth);
    EXPECT_EQ(rt().pictureWidth(sTilePic), 64);
    EXPECT_EQ(rt().pictureHeight(sTilePic), 64);
    if (previous && previous != sTilePic) {
      EXPECT_FALSE(rt().isLive(previous)) << "the old picture is released";
    }
    previous = sTilePic;
    EXPECT_EQ(rt().pluginHeldPictures(), 1u);
  }
  EXPECT_EQ(calls, 6);
}

TEST_F(BitmapPicture, WithoutHandlerOrSectionNothingHappens) {
  Bitmap bitmap = make(128, 128, 24), none = make(64, 64, 0);
  fill(bitmap.get(), 3);
  const std::vector<uint32_t> before = values(bitmap.get());
  rt().resetServiceCalls();
  kvResetGdiCounters();
  // The null handler is passed to a bitmap that could be painted, and below a real handler goes to
  // one made with depth 0. Both calls must return before a tile picture is made, so sTilePicDepth
  // stays at -1.
  bitmap->paintTile(nullptr, nullptr, 1, 1, 64, 64);
  int calls = 0;
  gPaint = [&](HostObject, HostObject, int32_t, int32_t) { ++calls; };
  none->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sTilePic, nullptr);
  EXPECT_EQ(sTilePicDepth, -1);
  EXPECT_EQ(rt().serviceCalls("newPicture"), 0);
  EXPECT_EQ(rt().serviceCalls("pluginPictureGraphicsGetter"), 0);
  EXPECT_EQ(kvDCCreations(), 0u);
  EXPECT_EQ(values(bitmap.get()), before);
}

TEST_F(BitmapPicture, HandlerSeesTheTileAndWhatItDrawsComesBack) {
  const int32_t width = 160, height = 128;
  struct Case {
    int32_t x, y;
  };
  // Inside, and reaching out over the right and the top edge.
  const Case cases[] = {{32, 64}, {128, -20}, {-64, -64}};
  HostObject control = surfaceWindow().surface;
  // The third tile, at -64,-64, ends at -1,-1 and shares no pixel with the bitmap. Its handler
  // must still be called once, and the bitmap must stay as it was.
  for (const Case& c : cases) {
    Bitmap bitmap = make(int16_t(width), int16_t(height), 24);
    fill(bitmap.get(), uint32_t(c.x + 1000));
    const std::vector<uint32_t> before = values(bitmap.get());
    const size_t graphicsBefore = rt().liveObjects("Graphics");
    int calls = 0;
    gPaint = [&](HostObject handed, HostObject g, int32_t column, int32_t row) {
      ++calls;
      EXPECT_EQ(handed, control);
      EXPECT_EQ(column, 7);
      EXPECT_EQ(row, -3);
      // A fatal assertion here returns from the lambda only; paintTile then goes on and the checks
      // after it still run.
      ASSERT_NE(g, nullptr);
      for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
          const int bx = c.x + i, by = c.y + j;
          // Tile pixels beyond the bitmap have no source pixel to compare with, so nothing is
          // asked of them.
          if (bx < 0 || by < 0 || bx >= width || by >= height) continue;
          ASSERT_EQ(rt().picturePixel(sTilePic, i, j), before[size_t(by * width + bx)])
              << "the picture holds the tile, pixel " << i << "," << j;
        }
      }
      rt().setForeColor(g, 0x123456);
      rt().fillRect(g, 10, 20, 5, 6);
      rt().fillRect(g, 60, 60, 10, 10);  // partly outside the picture
    };
    bitmap->paintTile(&paintHandler, control, 7, -3, c.x, c.y);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rt().liveObjects("Graphics"), graphicsBefore) << "the tile's graphics object is released";
    const std::vector<uint32_t> after = values(bitmap.get());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int i = x - c.x, j = y - c.y;
        // Undrawn pixels must come back with their old values, as the tile was filled from the
        // bitmap first. For the tile at 128,-20 the first rectangle lands at x 138 to 142 and y 0
        // to 5, while the second would start at x 188, past the width of 160.
        const bool drawn = (i >= 10 && i < 15 && j >= 20 && j < 26) || (i >= 60 && i < 64 && j >= 60 && j < 64);
        ASSERT_EQ(after[size_t(y * width + x)], drawn ? 0x123456u : before[size_t(y * width + x)])
            << "tile at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
    }
  }
}

// A handler that paints a tile of a bitmap of another depth: the inner call
// draws on a canvas of its own, released when it returns; the library's
// picture and the outer call's drawing are left alone.
TEST_F(BitmapPicture, NestedTileOfAnotherDepthLeavesTheOuterPictureAlive) {
  Bitmap eight = make(64, 64, 8), sixteen = make(64, 64, 16);
  HostObject outerPicture = nullptr;
  // Counted inside the inner handler, because the nested canvas is gone again by the time the
  // outer call returns.
  size_t picturesInside = 0;
  gInnerPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    picturesInside = rt().pluginHeldPictures();
    rt().setForeColor(g, kGreen);
    rt().fillRect(g, 0, 0, 64, 64);
  };
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    outerPicture = sTilePic;
    rt().setForeColor(g, kRed);
    rt().fillRect(g, 0, 0, 64, 64);
    sixteen->paintTile(&innerPaintHandler, nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(rt().isLive(outerPicture)) << "the outer call holds its picture";
    // Draws with the outer graphics after the nested call has returned, which shows that g is
    // still usable and still leads to the outer tile.
    rt().setForeColor(g, kBlue);
    rt().fillRect(g, 0, 0, 8, 8);
  };
  eight->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
  ASSERT_NE(outerPicture, nullptr);
  EXPECT_EQ(picturesInside, 2u) << "the nested call has a canvas of its own";
  EXPECT_EQ(sTilePic, outerPicture);
  EXPECT_EQ(sTilePicDepth, 8);
  EXPECT_EQ(rt().pluginHeldPictures(), 1u);
  // Pixel 3,3 lies in the small square drawn after the nested call and 30,30 in the red drawn
  // before it, so both halves of the outer drawing are checked.
  EXPECT_EQ(pixelOf(eight->colorBitmap, 3, 3), colorref(kBlue));
  EXPECT_EQ(pixelOf(eight->colorBitmap, 30, 30), colorref(kRed));
  EXPECT_EQ(pixelOf(sixteen->colorBitmap, 3, 3), colorref(kGreen));
  EXPECT_EQ(pixelOf(sixteen->colorBitmap, 63, 63), colorref(kGreen));
}

// The same at one depth: what the outer handler drew before the nested call
// stays in its tile (a shared canvas would bring the inner tile's pixels).
TEST_F(BitmapPicture, NestedTileKeepsWhatTheOuterHandlerDrewBefore) {
  Bitmap bitmap = make(128, 64, 16);
  gInnerPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    rt().setForeColor(g, kBlue);
    rt().fillRect(g, 0, 0, 64, 64);
  };
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    rt().setForeColor(g, kRed);
    rt().fillRect(g, 0, 0, 64, 64);
    // The inner tile covers x 64 to 127 and the outer one x 0 to 63, so in the finished bitmap
    // neither can hide the other.
    bitmap->paintTile(&innerPaintHandler, nullptr, 1, 0, 64, 0);
    rt().setForeColor(g, kGreen);
    rt().fillRect(g, 0, 0, 8, 8);
  };
  bitmap->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(pixelOf(bitmap->colorBitmap, 3, 3), colorref(kGreen));
  EXPECT_EQ(pixelOf(bitmap->colorBitmap, 30, 30), colorref(kRed));
  EXPECT_EQ(pixelOf(bitmap->colorBitmap, 100, 10), colorref(kBlue));
  EXPECT_EQ(rt().pluginHeldPictures(), 1u);
}

TEST_F(BitmapPicture, NestedTileOfTheSameBitmap) {
  Bitmap bitmap = make(128, 64, 16);
  gInnerPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    rt().setForeColor(g, kBlue);
    rt().fillRect(g, 0, 0, 64, 64);
  };
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    // The nested call comes first here and changes the bitmap while the outer tile is already in
    // progress. Drawing the outer tile back must leave the right half, with the inner tile's blue,
    // alone.
    bitmap->paintTile(&innerPaintHandler, nullptr, 1, 0, 64, 0);
    rt().setForeColor(g, kRed);
    rt().fillRect(g, 0, 0, 64, 64);
  };
  bitmap->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(pixelOf(bitmap->colorBitmap, 10, 10), colorref(kRed));
  EXPECT_EQ(pixelOf(bitmap->colorBitmap, 100, 10), colorref(kBlue));
  // The bitmap's tileCalls must be null again once the outermost call has returned, also after
  // nesting.
  EXPECT_EQ(bitmap->tileCalls, nullptr);
}

// The handler deletes the bitmap whose tile it paints (as closing the
// control deletes its background buffer): nothing touches it afterwards.
TEST_F(BitmapPicture, HandlerThatDeletesTheBitmap) {
  gPaint = [](HostObject, HostObject, int32_t, int32_t) {};
  make(64, 64, 8)->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);  // the tile picture and its DC exist from here
  struct Case {
    bool nested;  // deleted inside a nested tile of the same bitmap
  };
  for (const Case c : {Case{false}, Case{true}}) {
    const int dcsBefore = kvLiveDCs();
    // A raw pointer, because the handler deletes the bitmap; a unique_ptr would delete it a second
    // time.
    SurfaceBitmap* bitmap = blitter.newBitmap(128, 64, 8);
    int innerCalls = 0, outerCalls = 0;
    gInnerPaint = [&](HostObject, HostObject, int32_t, int32_t) {
      ++innerCalls;
      // In the nested case two paintTile calls on this bitmap are still on the stack at this
      // point, and both have to notice that it is gone.
      delete bitmap;
    };
    gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
      ++outerCalls;
      if (c.nested)
        bitmap->paintTile(&innerPaintHandler, nullptr, 1, 0, 64, 0);
      else
        delete bitmap;
      // Here the bitmap no longer exists in either case, yet g must still accept drawing: it
      // belongs to the tile picture, not to the bitmap.
      rt().fillRect(g, 0, 0, 64, 64);
    };
    bitmap->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(innerCalls, c.nested ? 1 : 0);
    EXPECT_EQ(kvLiveDCs(), dcsBefore);
  }
  // What remains is the library's tile picture.
  ASSERT_NE(sTilePic, nullptr);
  EXPECT_EQ(rt().pluginHeldPictures(), 1u);
}

TEST_F(BitmapPicture, MissingSelfDCIsReportedAndTheHandlerStillPaints) {
  KV_NEEDS_DEVICE();
  Bitmap bitmap = make(64, 64, 24);
  fill(bitmap.get(), 8);
  const std::vector<uint32_t> before = values(bitmap.get());
  int calls = 0;
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    ++calls;
    rt().fillRect(g, 0, 0, 64, 64);
  };
  // Having the tile picture made beforehand matters for the failure below: the single failed DC
  // creation then hits the bitmap's own DC and not one needed for the picture.
  bitmap->paintTile(&paintHandler, nullptr, 0, 0, 64, 64);  // makes the tile picture, outside the bitmap
  ASSERT_NE(sTilePic, nullptr);
  EXPECT_EQ(values(bitmap.get()), before);
  kvClearDebugOutput();
  kvFailDCCreations(1);
  bitmap->paintTile(&paintHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(std::string(kvDebugOutput()), "selfDC is nil\n");
  // One call for the tile outside the bitmap and one for the tile whose DC was missing.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(values(bitmap.get()), before) << "nothing drawn back without the DC";
}

TEST_F(BitmapPicture, TargetTakesTheControlsOriginAndSize) {
  KV_NEEDS_DEVICE();
  const kvtest::Fixture::SurfaceWindow sw = surfaceWindow(300, 250, 10, 20, 256, 192);
  std::unique_ptr<GraphicsTarget> target(blitter.newGraphicsTarget(sw.surface));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->originX, 10);
  EXPECT_EQ(target->originY, 20);
  EXPECT_EQ(target->width, 256);
  EXPECT_EQ(target->height, 192);
  // Kept apart from the target so that its lock count can still be read after target.reset().
  HostObject graphics = target->graphics;
  ASSERT_NE(graphics, nullptr);
  const int locks = rt().lockCount(graphics);
  EXPECT_GE(locks, 1);

  Bitmap source = make(256, 192, 24);
  fill(source.get(), 21);
  Pixels s(source->colorBitmap);
  kvWatchBitmap(rt().windowBitmap(sw.window));
  kvClearWatchedBlits();
  // Destination places are relative to the control, and the origin 10,20 is added on the way to
  // the window: 0,0 becomes 10,20 and 100,50 becomes 110,70.
  blitter.copyToTarget(source.get(), 5, 6, 50, 40, target.get(), 0, 0);
  blitter.copyToTarget(source.get(), 0, 0, 8, 8, target.get(), 100, 50);
  ASSERT_EQ(kvWatchedBlitCount(), 2);
  EXPECT_EQ(kvWatchedBlit(0).x, 10);
  EXPECT_EQ(kvWatchedBlit(0).y, 20);
  EXPECT_EQ(kvWatchedBlit(0).width, 50);
  EXPECT_EQ(kvWatchedBlit(0).height, 40);
  EXPECT_EQ(kvWatchedBlit(1).x, 110);
  EXPECT_EQ(kvWatchedBlit(1).y, 70);
  kvWatchBitmap(nullptr);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      ASSERT_EQ(rt().windowPixel(sw.window, 10 + x, 20 + y), s.get(5 + x, 6 + y)) << x << "," << y;
  // The pixels just left of and just above the control's corner must stay 0, so the copy does not
  // spill over its origin.
  EXPECT_EQ(rt().windowPixel(sw.window, 9, 20), 0u);
  EXPECT_EQ(rt().windowPixel(sw.window, 10, 19), 0u);
  EXPECT_EQ(rt().windowPixel(sw.window, 110, 70), s.get(0, 0));

  kvClearDebugOutput();
  kvFailDCCreations(1);
  blitter.copyToTarget(source.get(), 0, 0, 256, 192, target.get(), 0, 0);
  EXPECT_EQ(std::string(kvDebugOutput()), "srcDC is nil");
  // Neither earlier copy reached 200,150, and a successful copy of the full 256 x 192 would have
  // covered it, so a 0 here means that nothing was drawn.
  EXPECT_EQ(rt().windowPixel(sw.window, 200, 150), 0u) << "nothing copied";

  target.reset();
  EXPECT_EQ(rt().lockCount(graphics), locks - 1) << "the target gives its graphics back";
}

}  // namespace
