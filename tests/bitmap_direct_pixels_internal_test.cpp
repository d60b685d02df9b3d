// The bitmap layer with direct pixels against its reference path: the same
// operations on the same pixels, once in the bitmaps' own pixels by the
// raster core and once by the GDI calls, give the same bytes. Under Wine the
// reference is the system's own GDI.
#include <gtest/gtest.h>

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

using bitmaptest::Pixels;
using bitmaptest::Random;
using bitmaptest::values;
using Bitmap = std::unique_ptr<SurfaceBitmap>;

constexpr host::Color kWhite = 0xFFFFFF;

// Every bit of a stored value, bit 15 at depth 16 and the fourth byte at 32
// among them, where the rules of the two paths differ if anywhere.
uint32_t anyValue(Random& random, int depth) {
  const uint32_t v = random.next();
  return depth == 8 ? v & 0xFF : depth == 16 ? v & 0xFFFF : depth == 24 ? v & 0xFFFFFF : v;
}

class DirectPixels : public bitmaptest::BitmapFixture {
 protected:
  // One bitmap made by each path, with the same pixels.
  struct Pair {
    Bitmap direct, reference;
  };

  Blitter direct{true};
  Blitter reference{false};

  Pair blank(int32_t width, int32_t height, int32_t depth, uint32_t seed) {
    Pair p{Bitmap(direct.makeBitmap(width, height, depth)), Bitmap(reference.makeBitmap(width, height, depth))};
    fill(p.direct.get(), seed);
    fill(p.reference.get(), seed);
    return p;
  }
  Pair picture(HostObject picture, int16_t depth, bool withMask) {
    const uint8_t mask = withMask ? 1 : 0;
    return Pair{Bitmap(direct.bitmapFromPicture(picture, depth, mask)),
                Bitmap(reference.bitmapFromPicture(picture, depth, mask))};
  }
  static void fill(SurfaceBitmap* bitmap, uint32_t seed) {
    Pixels p(bitmap->colorBitmap);
    Random random(seed);
    for (int y = 0; y < bitmap->height; ++y)
      for (int x = 0; x < bitmap->width; ++x) p.set(x, y, anyValue(random, p.depth()));
  }
  static std::vector<uint32_t> mask(SurfaceBitmap* bitmap) {
    std::vector<uint32_t> out;
    for (int y = 0; y < bitmap->height; ++y)
      for (int x = 0; x < bitmap->width; ++x) out.push_back(bitmaptest::pixelOf(bitmap->maskBitmap, x, y));
    return out;
  }
};

struct Rect {
  int32_t sx, sy, width, height, dx, dy;
};

// Inside; past every edge of the source and of the destination; negative
// places; empty and negative sizes; more than both bitmaps.
const Rect kRects[] = {{0, 0, 29, 17, 3, 4},     {5, 3, 10, 7, 0, 0},     {-4, -3, 12, 9, 2, 1},
                       {20, 10, 20, 20, 30, 20}, {0, 0, 29, 17, -10, -6}, {3, 2, 8, 5, 35, 25},
                       {0, 0, 0, 5, 1, 1},       {0, 0, 5, -1, 1, 1},     {-40, -40, 200, 200, -40, -40},
                       {28, 16, 1, 1, 39, 29},   {29, 0, 4, 4, 0, 0},     {0, 0, 4, 4, 40, 0}};

TEST_F(DirectPixels, CopiesGiveTheBytesOfTheGdiCalls) {
  HostObject art = randomPicture(29, 17, 3);
  for (int16_t sourceDepth : {8, 16, 24, 32}) {
    for (int kind = 0; kind < 3; ++kind) {  // blank, picture without mask, picture with mask
      Pair source = kind == 0 ? blank(29, 17, sourceDepth, 7) : picture(art, sourceDepth, kind == 2);
      ASSERT_TRUE(source.direct && source.reference);
      ASSERT_NE(source.direct->colorBits, nullptr);
      ASSERT_EQ(source.reference->colorBits, nullptr);
      for (int32_t destinationDepth : {8, 16, 24, 32}) {
        for (const Rect& r : kRects) {
          Pair destination = blank(40, 30, destinationDepth, uint32_t(destinationDepth * 31 + r.dx));
          direct.copy(source.direct.get(), r.sx, r.sy, r.width, r.height, destination.direct.get(), r.dx, r.dy);
          reference.copy(source.reference.get(), r.sx, r.sy, r.width, r.height, destination.reference.get(), r.dx,
                         r.dy);
          ASSERT_EQ(values(destination.direct.get()), values(destination.reference.get()))
              << "source depth " << sourceDepth
              << (kind == 2   ? " with mask"
                  : kind == 1 ? " picture"
                              : " blank")
              << " onto depth " << destinationDepth << ": " << r.width << "x" << r.height << " from " << r.sx << ","
              << r.sy << " to " << r.dx << "," << r.dy;
        }
      }
    }
  }
}

TEST_F(DirectPixels, MasksOfAPictureAreTheGdiCallsOnes) {
  struct Size {
    int32_t width, height;
  };
  for (const Size size : {Size{1, 1}, Size{3, 1}, Size{29, 17}, Size{64, 64}, Size{33, 2}}) {
    HostObject art = randomPicture(size.width, size.height, uint32_t(size.width * 7 + size.height));
    for (int16_t depth : {8, 16, 24, 32}) {
      Pair p = picture(art, depth, true);
      ASSERT_TRUE(p.direct && p.reference);
      const std::string what =
          std::to_string(size.width) + "x" + std::to_string(size.height) + " at depth " + std::to_string(depth);
      EXPECT_EQ(values(p.direct.get()), values(p.reference.get())) << what << ": the colours";
      EXPECT_EQ(mask(p.direct.get()), mask(p.reference.get())) << what << ": the mask";
      EXPECT_EQ(p.direct->opaqueLeft, p.reference->opaqueLeft) << what;
      EXPECT_EQ(p.direct->opaqueTop, p.reference->opaqueTop) << what;
      EXPECT_EQ(p.direct->opaqueRight, p.reference->opaqueRight) << what;
      EXPECT_EQ(p.direct->opaqueBottom, p.reference->opaqueBottom) << what;
      ASSERT_NE(p.direct->maskBytes, nullptr) << what;
      for (int32_t y = -2; y < size.height + 2; ++y) {
        for (int32_t x = -2; x < size.width + 2; ++x) {
          const bool opaque = p.reference->isOpaqueAt(int16_t(x), int16_t(y));
          ASSERT_EQ(p.direct->isOpaqueAt(int16_t(x), int16_t(y)), opaque) << what << " at " << x << "," << y;
          if (x >= 0 && y >= 0 && x < size.width && y < size.height) {
            ASSERT_EQ(p.direct->maskBytes[y * p.direct->maskStride + x], opaque ? 0 : 0xFF) << what;
          }
        }
      }
    }
  }
}

TEST_F(DirectPixels, ShiftsAndTileCopiesGiveTheBytesOfTheGdiCalls) {
  struct Shift {
    int16_t dx, dy;
  };
  const Shift shifts[] = {{5, 0}, {0, -3}, {-4, 2}, {7, -6}, {-1, -1}, {22, 16}, {40, 0}, {0, -30}, {-32768, 3}};
  for (int32_t depth : {8, 16, 24, 32}) {
    for (const Shift& s : shifts) {
      Pair p = blank(40, 30, depth, uint32_t(depth + s.dx));
      p.direct->shift(s.dx, s.dy);
      p.reference->shift(s.dx, s.dy);
      ASSERT_EQ(values(p.direct.get()), values(p.reference.get()))
          << "depth " << depth << " shift " << s.dx << "," << s.dy;
    }
  }
  // Small sources are repeated into a pattern first; a masked one is not.
  HostObject art = randomPicture(5, 3, 11);
  struct Tile {
    int32_t sx, sy, width, height, dx, dy;
  };
  const Tile tiles[] = {{0, 0, 100, 60, 0, 0}, {-1, 7, 90, 70, -5, 3}, {13, -9, 33, 20, 60, 50}};
  for (int16_t depth : {8, 16, 24, 32}) {
    for (bool withMask : {false, true}) {
      Pair source = picture(art, depth, withMask);
      for (const Tile& t : tiles) {
        Pair destination = blank(96, 64, depth > 24 ? 24 : depth, uint32_t(t.dx + 100));
        direct.tileCopy(source.direct.get(), t.sx, t.sy, t.width, t.height, destination.direct.get(), t.dx, t.dy);
        reference.tileCopy(source.reference.get(), t.sx, t.sy, t.width, t.height, destination.reference.get(), t.dx,
                           t.dy);
        ASSERT_EQ(values(destination.direct.get()), values(destination.reference.get()))
            << "depth " << depth << (withMask ? " masked" : "") << " tile copy from " << t.sx << "," << t.sy;
      }
    }
  }
}

// The copies, shifts and mask tests between the library's own bitmaps make
// no GDI call at all; the reference makes a DC for each.
TEST_F(DirectPixels, CopiesBetweenTheLibrarysBitmapsCallNoGdi) {
  KV_NEEDS_DEVICE();
  HostObject art = randomPicture(32, 32, 5);
  for (int16_t depth : {8, 16, 32}) {
    Pair sprite = picture(art, depth, true);
    Pair screen = blank(64, 64, depth > 24 ? 24 : depth, 1);
    kvResetGdiCounters();
    direct.copy(sprite.direct.get(), 0, 0, 32, 32, screen.direct.get(), 10, 10);
    direct.tileCopy(sprite.direct.get(), 3, 3, 64, 64, screen.direct.get(), 0, 0);
    screen.direct->shift(3, -2);
    for (int16_t i = 0; i < 32; ++i) sprite.direct->isOpaqueAt(i, i);
    EXPECT_EQ(kvDCCreations(), 0u) << "depth " << depth;
    EXPECT_EQ(kvBlitCount(), 0u) << "depth " << depth;
    reference.copy(sprite.reference.get(), 0, 0, 32, 32, screen.reference.get(), 10, 10);
    EXPECT_EQ(kvDCCreations(), 4u) << "depth " << depth << ": the AND and the OR, two DCs each";
    EXPECT_EQ(kvBlitCount(), 2u) << "depth " << depth;
  }
}

// A flush onto the control makes one DC for all its copies (none when it
// copies nothing); on the reference path a copy makes its own; no DC
// outlives the flush.
TEST_F(DirectPixels, CopiesOntoTheControlShareOneDCInAFlush) {
  KV_NEEDS_DEVICE();
  SurfaceWindow w = surfaceWindow(64, 48);
  std::unique_ptr<GraphicsTarget> target(direct.newGraphicsTarget(w.surface));
  ASSERT_TRUE(target);
  Pair screen = blank(64, 48, 24, 9);
  const int dcs = kvLiveDCs();
  kvResetGdiCounters();
  {
    HostCopies copies(screen.direct.get());
    EXPECT_EQ(kvLiveDCs(), dcs) << "made at the first copy";
    for (int i = 0; i < 4; ++i) {
      direct.copyToTarget(screen.direct.get(), i * 16, 0, 16, 48, target.get(), i * 16, 0);
      EXPECT_EQ(kvLiveDCs(), dcs + 1);
    }
  }
  {
    HostCopies none(screen.direct.get());  // a flush with nothing to copy makes no DC
  }
  EXPECT_EQ(kvDCCreations(), 1u);
  EXPECT_EQ(kvBlitCount(), 4u);
  EXPECT_EQ(kvLiveDCs(), dcs);
  // The same copies on the reference path: a DC each, the same window.
  const uint32_t shown = rt().windowChecksum(w.window);
  HostObject g = rt().graphicsOf(w.window);
  rt().setForeColor(g, 0);
  rt().fillRect(g, 0, 0, 64, 48);
  rt().unlock(g);
  kvResetGdiCounters();
  {
    HostCopies copies(screen.reference.get());
    for (int i = 0; i < 4; ++i)
      reference.copyToTarget(screen.reference.get(), i * 16, 0, 16, 48, target.get(), i * 16, 0);
  }
  EXPECT_EQ(kvDCCreations(), 4u);
  EXPECT_EQ(rt().windowChecksum(w.window), shown);
}

}  // namespace
