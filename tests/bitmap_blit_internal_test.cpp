// Bitmaps made from nothing, the palette, plain and tiling copies, shifts and
// the mask test of a bitmap without mask; the diagnostics of missing DCs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmap/blitter.h"
#include "bitmap/dib.h"
#include "bitmap/surface_bitmap.h"
#include "platform/device.h"
#include "tests/bitmap_pixels.h"
#include "tests/support/windows_skip.h"

namespace {

using bitmaptest::Pixels;
using bitmaptest::Random;
using bitmaptest::values;
using Bitmap = std::unique_ptr<SurfaceBitmap>;

// Each test gets its own blitter, so a test may switch directPixels without affecting the next.
// The bitmaps are locals of the test bodies and are gone before the blitter is.
class BitmapBlit : public bitmaptest::BitmapFixture {
 protected:
  Bitmap make(int16_t width, int16_t height, int16_t depth) { return Bitmap(blitter.newBitmap(width, height, depth)); }
  // Fills the bitmap with random stored values and answers them row by row.
  std::vector<uint32_t> scramble(SurfaceBitmap* bitmap, uint32_t seed) {
    Pixels p(bitmap->colorBitmap);
    // The seed fixes the sequence, so a failure repeats. Tests give source and destination
    // different seeds, which lets a copied pixel be told from an untouched one.
    Random random(seed);
    std::vector<uint32_t> values;
    for (int y = 0; y < bitmap->height; ++y) {
      for (int x = 0; x < bitmap->width; ++x) {
        // Values are drawn for the depth the section really has, which can differ from the depth
        // asked for.
        values.push_back(bitmaptest::randomValue(random, p.depth()));
        p.set(x, y, values.back());
      }
    }
    return values;
  }

  Blitter blitter;
};

TEST_F(BitmapBlit, PaletteIsTheColourCubeThenBlack) {
  // Index 36r + 6g + b has channels in steps of 51. For r 1, g 2, b 3 that is index 51 with colour
  // 0x336699; the last cube index, 180 + 30 + 5 = 215, is white.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        EXPECT_EQ(paletteColor(36 * r + 6 * g + b), uint32_t(51 * r) << 16 | uint32_t(51 * g) << 8 | uint32_t(51 * b))
            << r << g << b;
  EXPECT_EQ(paletteColor(0), 0u);
  EXPECT_EQ(paletteColor(215), 0xFFFFFFu);
  for (int i = 216; i < 256; ++i) EXPECT_EQ(paletteColor(i), 0u) << i;

  // The depth-8 section carries that palette: index i reads as entry i.
  Bitmap bitmap = make(256, 1, 8);
  Pixels p(bitmap->colorBitmap);
  ASSERT_TRUE(p.valid());
  for (int i = 0; i < 256; ++i) p.set(i, 0, uint32_t(i));
  // Read back through GDI, which translates each stored index with the section's own colour table;
  // reading the raw bytes would just return the indices.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->colorBitmap);
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = paletteColor(i);
    // paletteColor has red in the high byte and a COLORREF has it in the low one, so RGB reorders
    // the channels before the comparison.
    EXPECT_EQ(GetPixel(dc, i, 0), RGB(c >> 16, c >> 8, c)) << i;
  }
  // The bitmap must leave the DC before either is deleted, as GDI does not delete a bitmap that is
  // still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Above 24 the buffers are 32-bit with direct pixels (a copy onto a 32-bit
// window then converts nothing) and 24-bit on the reference path.
TEST_F(BitmapBlit, NewBitmapKeepsEightSixteenAndTwentyFourAndGivesTheBufferDepthAboveIt) {
  KV_STAND_IN_ONLY(
      "reports a positive biHeight for top-down DIB sections in GetObjectA, so the rows' order cannot be read back");
  struct Case {
    int16_t asked;
    int32_t depth;
    int32_t stride;  // of a 13-pixel row
  };
  for (bool direct : {true, false}) {
    blitter.directPixels = direct;
    // Rows are padded to a multiple of 4 bytes. Thirteen pixels take 13, 26, 39 and 52 bytes at
    // depths 8, 16, 24 and 32, which gives strides of 16, 28, 40 and 52.
    const int32_t above = direct ? 32 : 24, aboveStride = direct ? 52 : 40;
    // 25 is the first depth above the limit and must behave as 32 does.
    const Case cases[] = {{8, 8, 16}, {16, 16, 28}, {24, 24, 40}, {32, above, aboveStride}, {25, above, aboveStride}};
    for (const Case& c : cases) {
      Bitmap bitmap = make(13, 7, c.asked);
      ASSERT_TRUE(bitmap) << c.asked;
      EXPECT_EQ(blitter.bufferDepth(c.asked), c.depth) << c.asked;
      EXPECT_EQ(bitmap->width, 13);
      EXPECT_EQ(bitmap->height, 7);
      EXPECT_EQ(bitmap->depth, c.depth) << c.asked << (direct ? " direct" : " reference");
      EXPECT_EQ(bitmap->hasMask, 0);
      EXPECT_EQ(bitmap->maskBitmap, nullptr);
      // Direct access needs the address of the pixels; on the reference path the bitmap has none.
      EXPECT_EQ(bitmap->colorBits != nullptr, direct) << c.asked;
      Pixels p(bitmap->colorBitmap);
      ASSERT_TRUE(p.valid()) << c.asked;
      EXPECT_EQ(p.depth(), c.depth);
      EXPECT_EQ(p.stride(), c.stride);
      EXPECT_TRUE(p.topDown());
      EXPECT_EQ(dibStride(13, c.depth), c.stride);
      for (uint32_t v : values(bitmap.get())) ASSERT_EQ(v, 0u) << "a new bitmap is black";
    }
  }
  // The loop ended on the reference path, so the direct one is set again for the checks below.
  blitter.directPixels = true;
  // Depth 0 gives a bitmap without section, which copies and shifts skip.
  Bitmap none = make(10, 10, 0);
  // The object exists although its section does not, so callers cannot take a non-null bitmap as
  // proof that there are pixels.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->depth, 0);
  EXPECT_EQ(none->colorBitmap, nullptr);
  Bitmap other = make(10, 10, 24);
  const std::vector<uint32_t> before = scramble(other.get(), 5);
  blitter.copy(none.get(), 0, 0, 10, 10, other.get(), 0, 0);
  blitter.tileCopy(none.get(), 0, 0, 10, 10, other.get(), 0, 0);
  none->shift(3, 3);
  EXPECT_EQ(values(other.get()), before);
}

TEST_F(BitmapBlit, PlainCopyReplacesTheRectangleAndClipsToTheDestination) {
  struct Case {
    int16_t sourceDepth, destinationDepth;
    int32_t sx, sy, width, height, dx, dy;
  };
  // The sixth case clips at both ends: destination pixel 0,0 takes source pixel 8,7, and the
  // source's edge ends the copy after column 11 and row 7, before the asked 20 by 20 is used up.
  const Case cases[] = {
      {8, 8, 0, 0, 20, 15, 0, 0},    {16, 16, 3, 2, 10, 7, 5, 4},    {24, 24, 0, 0, 20, 15, 0, 0},
      {32, 32, 4, 4, 9, 9, 11, 8},   {24, 24, 0, 0, 20, 15, 12, 10}, {8, 8, 5, 5, 20, 20, -3, -2},
      {16, 16, 10, 0, 40, 40, 0, 0},  // source rectangle reaches outside the source
  };
  for (const Case& c : cases) {
    Bitmap source = make(20, 15, c.sourceDepth), destination = make(20, 15, c.destinationDepth);
    const std::vector<uint32_t> from = scramble(source.get(), 1), before = scramble(destination.get(), 2);
    blitter.copy(source.get(), c.sx, c.sy, c.width, c.height, destination.get(), c.dx, c.dy);
    const std::vector<uint32_t> after = values(destination.get());
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 20; ++x) {
        // Works backwards from the destination pixel to its source pixel. Where that falls outside
        // the source, the destination must keep its old value instead of turning black.
        const int srcX = x - c.dx + c.sx, srcY = y - c.dy + c.sy;
        const bool copied = x >= c.dx && x < c.dx + c.width && y >= c.dy && y < c.dy + c.height && srcX >= 0 &&
                            srcX < 20 && srcY >= 0 && srcY < 15;
        const uint32_t expected = copied ? from[size_t(srcY * 20 + srcX)] : before[size_t(y * 20 + x)];
        ASSERT_EQ(after[size_t(y * 20 + x)], expected)
            << "depth " << c.sourceDepth << " copy to " << c.dx << "," << c.dy << " at pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(BitmapBlit, TileCopyChunksFollowTheSourceEdges) {
  KV_NEEDS_DEVICE();
  blitter.directPixels = false;  // the GDI calls of the reference path
  struct Case {
    int32_t sx, sy;
    std::vector<KvBlitRecord> chunks;
  };
  // A chunk ends where the source does. From 0 the 100 columns split into 64 and 36; from 10 they
  // split into 54 and 46, and the 60 rows into 54 and 6. The third case starts at -54 and 74,
  // which are both 10 modulo 64, so it expects the same chunks.
  const Case cases[] = {
      {0, 0, {{0, 0, 64, 60, SRCCOPY}, {64, 0, 36, 60, SRCCOPY}}},
      {10, 10, {{0, 0, 54, 54, SRCCOPY}, {54, 0, 46, 54, SRCCOPY}, {0, 54, 54, 6, SRCCOPY}, {54, 54, 46, 6, SRCCOPY}}},
      {-54,
       64 + 10,
       {{0, 0, 54, 54, SRCCOPY}, {54, 0, 46, 54, SRCCOPY}, {0, 54, 54, 6, SRCCOPY}, {54, 54, 46, 6, SRCCOPY}}},
  };
  Bitmap source = make(64, 64, 16), destination = make(128, 128, 16);
  for (const Case& c : cases) {
    kvWatchBitmap(destination->colorBitmap);
    // Cleared for each case, because the records of the previous one would otherwise be counted
    // too.
    kvClearWatchedBlits();
    blitter.tileCopy(source.get(), c.sx, c.sy, 100, 60, destination.get(), 0, 0);
    ASSERT_EQ(kvWatchedBlitCount(), int(c.chunks.size())) << c.sx << "," << c.sy;
    for (int i = 0; i < kvWatchedBlitCount(); ++i) {
      // Compared by index, so the order counts as well: left to right, then the next row of
      // chunks.
      const KvBlitRecord r = kvWatchedBlit(i), e = c.chunks[size_t(i)];
      EXPECT_EQ(r.x, e.x) << i;
      EXPECT_EQ(r.y, e.y) << i;
      EXPECT_EQ(r.width, e.width) << i;
      EXPECT_EQ(r.height, e.height) << i;
      EXPECT_EQ(r.rop, e.rop) << i;
    }
  }
  // The watch ends while the destination still exists; the bitmap is deleted when the test
  // returns.
  kvWatchBitmap(nullptr);
}

TEST_F(BitmapBlit, TileCopyRepeatsTheSourceFromItsPositionModuloItsSize) {
  struct Case {
    int32_t sx, sy, width, height, dx, dy;
  };
  // For the 7 by 5 source, 7 is a whole period and starts at column 0 again, while -15 and -11
  // start at column 6 and row 4. The sixth case copies the last source pixel to the last
  // destination pixel, the seventh overhangs the destination on all four sides, and the last has
  // no width and must change nothing.
  const Case cases[] = {
      {0, 0, 40, 30, 0, 0}, {-1, 0, 40, 30, 0, 0}, {7, 0, 40, 30, 0, 0},        {-15, -11, 33, 21, 2, 3},
      {3, 2, 20, 13, 5, 4}, {6, 4, 1, 1, 39, 29},  {100, -100, 50, 50, -5, -5}, {0, 0, 0, 10, 0, 0},
  };
  const int sw = 7, sh = 5;
  Bitmap source = make(sw, sh, 24), destination = make(40, 30, 24);
  const std::vector<uint32_t> from = scramble(source.get(), 9);
  // The % operator keeps the sign of its left operand, so the divisor is added before a second %:
  // -1 by 7 gives -1, then 6.
  auto mod = [](int v, int m) { return (v % m + m) % m; };
  for (const Case& c : cases) {
    // Filled again for each case, since the destination is shared and still holds the previous
    // tiles.
    const std::vector<uint32_t> before = scramble(destination.get(), 3);
    blitter.tileCopy(source.get(), c.sx, c.sy, c.width, c.height, destination.get(), c.dx, c.dy);
    const std::vector<uint32_t> after = values(destination.get());
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int i = x - c.dx, j = y - c.dy;
        const bool inside = i >= 0 && i < c.width && j >= 0 && j < c.height;
        const uint32_t expected =
            inside ? from[size_t(mod(c.sy + j, sh) * sw + mod(c.sx + i, sw))] : before[size_t(y * 40 + x)];
        ASSERT_EQ(after[size_t(y * 40 + x)], expected)
            << "tile from " << c.sx << "," << c.sy << " at pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(BitmapBlit, ShiftMovesTheContentAndLeavesTheUncoveredStrip) {
  const int16_t w = 23, h = 17;
  struct Case {
    int16_t dx, dy;
  };
  // A shift by 22,16 moves a single pixel, 0,0 to the opposite corner. Shifts by the full width or
  // height or more move nothing. -32768 is the lowest int16_t, whose negation does not fit that
  // type.
  const Case cases[] = {{5, 0},
                        {0, -3},
                        {-4, 2},
                        {7, -6},
                        {-1, -1},
                        {22, 16},
                        {w, 0},
                        {0, h},
                        {-w, 3},
                        {int16_t(w + 5), 0},
                        {0, int16_t(-h - 1)},
                        {-32768, 0}};
  for (int16_t depth : {8, 16, 24}) {
    for (const Case& c : cases) {
      Bitmap bitmap = make(w, h, depth);
      const std::vector<uint32_t> before = scramble(bitmap.get(), uint32_t(depth));
      bitmap->shift(c.dx, c.dy);
      const std::vector<uint32_t> after = values(bitmap.get());
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int fromX = x - c.dx, fromY = y - c.dy;
          const bool moved = fromX >= 0 && fromX < w && fromY >= 0 && fromY < h;
          // Pixels that nothing moves onto keep their old value: after a shift by 5,0 the columns
          // 0 to 4 are unchanged and column 5 shows the old column 0.
          const uint32_t expected = moved ? before[size_t(fromY * w + fromX)] : before[size_t(y * w + x)];
          ASSERT_EQ(after[size_t(y * w + x)], expected)
              << "depth " << depth << " shift " << c.dx << "," << c.dy << " at pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(BitmapBlit, ShiftByNothingMakesNoDC) {
  KV_NEEDS_DEVICE();
  blitter.directPixels = false;  // the GDI calls of the reference path
  Bitmap bitmap = make(20, 20, 8);
  const std::vector<uint32_t> before = scramble(bitmap.get(), 4);
  // Reset after the bitmap is made and filled, so that work is not counted.
  kvResetGdiCounters();
  bitmap->shift(0, 0);
  EXPECT_EQ(kvDCCreations(), 0u);
  EXPECT_EQ(kvBlitCount(), 0u);
  EXPECT_EQ(values(bitmap.get()), before);
  bitmap->shift(1, 0);
  // The counter is not reset in between, so this single creation covers both shifts.
  EXPECT_EQ(kvDCCreations(), 1u) << "a shift works in one DC";
}

TEST_F(BitmapBlit, WithoutMaskEveryPointIsOpaque) {
  Bitmap bitmap = make(8, 8, 24);
  // The list includes points outside the 8 by 8 bitmap: without a mask the answer does not depend
  // on the bounds.
  const int16_t points[][2] = {{0, 0}, {7, 7}, {3, 5}, {-1, 0}, {8, 0}, {0, 100}, {-32768, 32767}};
  for (const auto& p : points) EXPECT_TRUE(bitmap->isOpaqueAt(p[0], p[1])) << p[0] << "," << p[1];
}

TEST_F(BitmapBlit, MissingDCsAreReportedAndTheOperationHasNoEffect) {
  KV_NEEDS_DEVICE();
  blitter.directPixels = false;  // the GDI calls of the reference path
  // Taken before any work, so the last check finds a DC left over from any of the failing calls.
  const int dcsBefore = kvLiveDCs();
  Bitmap source = make(16, 16, 24), destination = make(16, 16, 24);
  scramble(source.get(), 11);
  const std::vector<uint32_t> before = scramble(destination.get(), 12);
  struct Case {
    int failures;
    const char* output;
  };
  // The source DC is requested first, so one failure hits it alone and two hit both. The messages
  // are written without a separator, hence the joined text.
  const Case cases[] = {{1, "srcDC is nil"}, {2, "srcDC is nildestDC is nil"}};
  for (const Case& c : cases) {
    kvClearDebugOutput();
    kvFailDCCreations(c.failures);
    blitter.copy(source.get(), 0, 0, 16, 16, destination.get(), 0, 0);
    EXPECT_EQ(std::string(kvDebugOutput()), c.output);
    EXPECT_EQ(values(destination.get()), before);
  }
  kvClearDebugOutput();
  kvFailDCCreations(1);
  // A shift uses one DC, and its failure is reported with the same source message as in a copy.
  destination->shift(2, 2);
  EXPECT_EQ(std::string(kvDebugOutput()), "srcDC is nil");
  EXPECT_EQ(values(destination.get()), before);
  // In the one-failure copy the destination DC was still made; this count shows that it was
  // deleted on the early way out.
  EXPECT_EQ(kvLiveDCs(), dcsBefore);
}

TEST_F(BitmapBlit, DeletingABitmapDeletesItsSection) {
  KV_NEEDS_DEVICE();
  // A baseline is needed because the fixture may already hold GDI objects.
  const int atStart = kvLiveGdiObjects();
  {
    Bitmap a = make(30, 30, 8), b = make(30, 30, 16), c = make(30, 30, 32);
    // One object per bitmap: whatever else making them takes must be released again by now.
    EXPECT_EQ(kvLiveGdiObjects(), atStart + 3);
  }
  // The inner scope has ended, so the three owners have deleted their bitmaps.
  EXPECT_EQ(kvLiveGdiObjects(), atStart);
}

}  // namespace
