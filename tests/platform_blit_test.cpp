// BitBlt on the stand-in: the conversion rules between depths, the four
// raster operations, clipping, overlapping copies within one bitmap, and
// the row routines against the per-pixel reference; MaskBlt with a
// monochrome mask.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/win32.h"
#include "support/device_switches.h"
#include "support/gdi_census.h"
#include "support/windows_skip.h"

namespace {

struct Info {
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

using Table = std::vector<RGBQUAD>;

Table cubeTable() {
  Table t(256, RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < 216; ++i) t[i] = RGBQUAD{BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0};
  return t;
}

// A bitmap selected into its own memory DC, with raw access to its pixel
// values. Depth 1 is a DIB section unless `ddb`, then it comes from
// CreateBitmap and is read and written through GetPixel and SetPixel.
class Canvas {
 public:
  Canvas(int width, int height, int depth, bool topDown = true, bool ddb = false, const Table& table = cubeTable())
      : width_(width), height_(height), depth_(depth), topDown_(topDown), ddb_(ddb) {
    if (ddb) {
      bitmap_ = CreateBitmap(width, height, 1, 1, nullptr);
    } else {
      Info info;
      info.header.biSize = sizeof(BITMAPINFOHEADER);
      info.header.biWidth = width;
      info.header.biHeight = topDown ? -height : height;
      info.header.biPlanes = 1;
      info.header.biBitCount = WORD(depth);
      info.header.biCompression = BI_RGB;
      if (depth == 8) std::copy(table.begin(), table.end(), info.colors);
      if (depth == 1) info.colors[1] = RGBQUAD{255, 255, 255, 0};
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
      bits_ = static_cast<uint8_t*>(bits);
      stride_ = (width * depth + 31) / 32 * 4;
    }
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }

  uint32_t get(int x, int y) const {
    if (ddb_) return GetPixel(dc_, x, y) == 0x00FFFFFFu ? 1u : 0u;
    const uint8_t* r = row(y);
    switch (depth_) {
      case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
      case 8: return r[x];
      case 16: return r[2 * x] | (uint32_t(r[2 * x + 1]) << 8);
      case 24: return r[3 * x] | (uint32_t(r[3 * x + 1]) << 8) | (uint32_t(r[3 * x + 2]) << 16);
      default:
        return r[4 * x] | (uint32_t(r[4 * x + 1]) << 8) | (uint32_t(r[4 * x + 2]) << 16) |
               (uint32_t(r[4 * x + 3]) << 24);
    }
  }

  void set(int x, int y, uint32_t v) {
    if (ddb_) {
      SetPixel(dc_, x, y, (v & 1) ? 0x00FFFFFFu : 0u);
      return;
    }
    uint8_t* r = row(y);
    switch (depth_) {
      case 1: {
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        r[x >> 3] = uint8_t((v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit));
        return;
      }
      case 8: r[x] = uint8_t(v); return;
      default:
        for (int i = 0; i < depth_ / 8; ++i) r[depth_ / 8 * x + i] = uint8_t(v >> (8 * i));
    }
  }

  // Every pixel value, row by row (also what a monochrome bitmap holds).
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) out.push_back(get(x, y));
    return out;
  }

  // The stored bytes, padding included; empty for a monochrome bitmap.
  std::vector<uint8_t> bytes() const {
    if (ddb_) return {};
    return std::vector<uint8_t>(bits_, bits_ + size_t(stride_) * size_t(height_));
  }

  void fill(std::mt19937& rng) {
    if (ddb_) {
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) set(x, y, rng() & 1u);
      return;
    }
    for (int i = 0; i < stride_ * height_; ++i) bits_[i] = uint8_t(rng());
  }

 private:
  uint8_t* row(int y) const { return bits_ + size_t(topDown_ ? y : height_ - 1 - y) * size_t(stride_); }

  int width_, height_, depth_;
  bool topDown_, ddb_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint8_t* bits_ = nullptr;
  int stride_ = 0;
};

uint32_t depthMask(int depth) { return depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1u; }

uint32_t applyRop(DWORD rop, uint32_t d, uint32_t s, int depth) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCAND: return d & s;
    case SRCPAINT: return d | s;
    default: return ~s & depthMask(depth);
  }
}

const DWORD kRops[] = {SRCCOPY, SRCAND, SRCPAINT, NOTSRCCOPY};
// The kinds of copy kvSetBlitFastPaths chooses, by its argument.
const char* const kPathNames[] = {"the per-pixel reference", "the row routines with every vector instruction",
                                  "the row routines in plain C++", "the row routines with vectors of 16 bytes"};
const int kDepths[] = {1, 8, 16, 24, 32};

// Each test sets the kind of copy for a scope (kvtest::BlitPaths).
class PlatformBlit : public kvtest::GdiCensusTest {};

// A test that stops inside a scope of its own kind of copy (at a failed
// ASSERT, say) leaves the next test the kind it found.
TEST_F(PlatformBlit, AScopedKindOfCopyIsPutBackAsItWasFound) {
  KV_NEEDS_DEVICE();
  ASSERT_EQ(kvBlitFastPaths(), 1) << "a test before this one left another kind of copy";
  const auto stopsInside = [](int paths) {
    const kvtest::BlitPaths use(paths);
    ASSERT_EQ(kvBlitFastPaths(), paths);
    for (int inner : {0, 1, 2, 3}) {
      const kvtest::BlitPaths nested(inner);
      ASSERT_EQ(kvBlitFastPaths(), inner);
    }
    ASSERT_EQ(kvBlitFastPaths(), paths) << "the nested scope put back another kind";
  };
  for (int paths : {0, 2, 3}) {
    stopsInside(paths);
    EXPECT_EQ(kvBlitFastPaths(), 1) << "after a scope of " << kPathNames[paths];
  }
}

// Both the row routines and the reference path must give each result.
class BothPaths : public PlatformBlit, public ::testing::WithParamInterface<bool> {
 protected:
  const kvtest::BlitPaths paths_{GetParam() ? 1 : 0};
};

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RowRoutines" : "Reference"; });

struct Conversion {
  DWORD rop;
  int from, to;
  uint32_t src, dst, expected;
};

// One pixel through BitBlt between two 1 x 1 bitmaps, with fresh DCs.
uint32_t blitOne(const Conversion& c) {
  Canvas s(1, 1, c.from);
  Canvas d(1, 1, c.to);
  s.set(0, 0, c.src);
  d.set(0, 0, c.dst);
  EXPECT_TRUE(BitBlt(d.dc(), 0, 0, 1, 1, s.dc(), 0, 0, c.rop));
  return d.get(0, 0);
}

void checkConversions(const std::vector<Conversion>& table) {
  for (const Conversion& c : table) {
    EXPECT_EQ(blitOne(c), c.expected) << std::hex << "rop " << c.rop << std::dec << ", depth " << c.from << " to "
                                      << c.to << std::hex << ", source 0x" << c.src << ", destination 0x" << c.dst;
  }
}

TEST_P(BothPaths, ColourConversionsFollowTheRules) {
  checkConversions({
      // 24 and 32 to 16: the top five bits of each channel, bit 15 clear.
      {SRCCOPY, 24, 16, 0xFF8040, 0xFFFF, 0x7E08},
      {SRCCOPY, 32, 16, 0xAB123456, 0, 0x08CA},
      {SRCCOPY, 24, 16, 0xFFFFFF, 0, 0x7FFF},
      // 16 to 24 and 32: (k << 3) | (k >> 2), bit 15 ignored, fourth byte 0.
      {SRCCOPY, 16, 24, 0x7E08, 0, 0xFF8442},
      {SRCCOPY, 16, 32, 0xFE08, 0xFFFFFFFF, 0x00FF8442},
      {SRCCOPY, 16, 32, 0x0421, 0, 0x080808},
      {SRCCOPY, 16, 24, 0x7FFF, 0, 0xFFFFFF},
      // 24 and 32: the fourth byte 0 going to 32, dropped going to 24.
      {SRCCOPY, 24, 32, 0x123456, 0xFFFFFFFF, 0x00123456},
      {SRCCOPY, 32, 24, 0xFF123456, 0, 0x123456},
      {SRCCOPY, 32, 32, 0xFF123456, 0, 0xFF123456},
      {SRCCOPY, 24, 24, 0xABCDEF, 0, 0xABCDEF},
      {SRCCOPY, 16, 16, 0xFFFF, 0, 0xFFFF},
      // 8 to the others through the palette.
      {SRCCOPY, 8, 24, 193, 0, 0xFF6633},
      {SRCCOPY, 8, 32, 193, 0xFFFFFFFF, 0x00FF6633},
      {SRCCOPY, 8, 16, 193, 0, 0x7D86},
      {SRCCOPY, 8, 16, 215, 0, 0x7FFF},
      {SRCCOPY, 8, 24, 230, 0xFFFFFF, 0},
      {SRCCOPY, 8, 8, 240, 0, 240},
      // To 8: (c & 0xF8) + 4 per channel, then the nearest entry; the
      // cube's levels change at 24, 80, 128, 176 and 232.
      {SRCCOPY, 24, 8, 0x1718FF, 0, 11},    // 23, 24, 255
      {SRCCOPY, 24, 8, 0xE7E87F, 0, 176},   // 231, 232, 127
      {SRCCOPY, 24, 8, 0x80AFB0, 0, 130},   // 128, 175, 176
      {SRCCOPY, 32, 8, 0x004F5000, 0, 48},  // 79, 80, 0
      {SRCCOPY, 32, 8, 0xFFFFFFFF, 0, 215},
      {SRCCOPY, 24, 8, 0x040404, 7, 0},  // black is entry 0, not a later black
      {SRCCOPY, 16, 8, 0x7FFF, 0, 215},
      {SRCCOPY, 16, 8, 0xFFFF, 0, 215},
      {SRCCOPY, 16, 8, 0x0C63, 0, 43},
  });
}

TEST_P(BothPaths, ColourToMonochromeIsOneExactlyAtTheBackgroundColour) {
  KV_STAND_IN_ONLY(
      "converts to and from a 1-bit DIB section through its colour table (the nearest entry), not the DC's colours; "
      "monochrome bitmaps from CreateBitmap follow the DC's colours as here");
  checkConversions({
      {SRCCOPY, 8, 1, 215, 0, 1},
      {SRCCOPY, 8, 1, 214, 1, 0},
      {SRCCOPY, 8, 1, 0, 1, 0},
      {SRCCOPY, 16, 1, 0x7FFF, 0, 1},
      {SRCCOPY, 16, 1, 0xFFFF, 1, 0},
      {SRCCOPY, 24, 1, 0xFFFFFF, 0, 1},
      {SRCCOPY, 24, 1, 0xFFFFFE, 1, 0},
      {SRCCOPY, 32, 1, 0x00FFFFFF, 0, 1},
      {SRCCOPY, 32, 1, 0xFFFFFFFF, 1, 0},  // a nonzero fourth byte is not white
      {SRCCOPY, 32, 1, 0x01FFFFFF, 1, 0},
      {SRCCOPY, 1, 1, 1, 0, 1},
      // The raster operation acts on the converted bit.
      {NOTSRCCOPY, 32, 1, 0x00FFFFFF, 1, 0},
      {NOTSRCCOPY, 32, 1, 0x01FFFFFF, 0, 1},
      {SRCAND, 8, 1, 215, 1, 1},
      {SRCAND, 8, 1, 214, 1, 0},
      {SRCPAINT, 16, 1, 0x7FFF, 0, 1},
  });
}

TEST_P(BothPaths, MonochromeToColourGivesTextAndBackgroundColours) {
  checkConversions({
      {SRCCOPY, 1, 8, 0, 0xFF, 0},
      {SRCCOPY, 1, 8, 1, 0, 215},
      {SRCCOPY, 1, 16, 1, 0, 0x7FFF},
      {SRCCOPY, 1, 16, 0, 0xFFFF, 0},
      {SRCCOPY, 1, 24, 1, 0, 0xFFFFFF},
      {SRCCOPY, 1, 32, 1, 0xFF000000, 0x00FFFFFF},
      {SRCCOPY, 1, 32, 0, 0xFFFFFFFF, 0},
      // The raster operation acts on every bit of the expanded pixel.
      {SRCAND, 1, 32, 1, 0xFF123456, 0x00123456},
      {SRCAND, 1, 32, 0, 0xFF123456, 0},
      {SRCAND, 1, 8, 1, 0xFF, 0xD7},
      {SRCAND, 1, 8, 1, 0x2A, 0x02},
      {SRCPAINT, 1, 24, 1, 0x123456, 0xFFFFFF},
      {NOTSRCCOPY, 1, 16, 1, 0, 0x8000},
      {NOTSRCCOPY, 1, 8, 0, 0, 0xFF},
      // Conversions between colour depths feed the operation the same way.
      {SRCPAINT, 24, 32, 0x000001, 0xAB000100, 0xAB000101},
      {NOTSRCCOPY, 24, 32, 0x123456, 0, 0xFFEDCBA9},
      {NOTSRCCOPY, 24, 16, 0xFFFFFF, 0, 0x8000},
  });
}

TEST_P(BothPaths, TheDCsColoursSteerMonochromeConversions) {
  KV_STAND_IN_ONLY(
      "converts to and from a 1-bit DIB section through its colour table (the nearest entry), not the DC's colours; "
      "monochrome bitmaps from CreateBitmap follow the DC's colours as here");
  struct Case {
    int depth;
    uint32_t red, blue;
  } cases[] = {{8, 180, 5}, {16, 0x7C00, 0x001F}, {24, 0xFF0000, 0x0000FF}, {32, 0xFF0000, 0x0000FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth);
    Canvas mono(2, 1, 1);
    Canvas colour(2, 1, c.depth);
    mono.set(0, 0, 0);
    mono.set(1, 0, 1);
    SetTextColor(colour.dc(), RGB(255, 0, 0));
    SetBkColor(colour.dc(), RGB(0, 0, 255));
    SetBkColor(mono.dc(), RGB(0, 255, 0));  // the source DC's colours play no part here
    ASSERT_TRUE(BitBlt(colour.dc(), 0, 0, 2, 1, mono.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(colour.get(0, 0), c.red);
    EXPECT_EQ(colour.get(1, 0), c.blue);
    // Back to monochrome: only the source DC's background colour counts.
    SetBkColor(colour.dc(), RGB(255, 0, 0));
    SetBkColor(mono.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(mono.dc(), 0, 0, 2, 1, colour.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(mono.get(0, 0), 1u);
    EXPECT_EQ(mono.get(1, 0), 0u);
  }
}

TEST_P(BothPaths, ConversionToEightBitsUsesTheDestinationsTableFirstIndexWinningTies) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, RGBQUAD>> entries;  // over a table of light grey
    int from;
    uint32_t src, expected;
  } cases[] = {
      {"tie, black first", {{5, {0, 0, 0, 0}}, {9, {8, 8, 8, 0}}}, 24, 0x040404, 5},
      {"tie, grey first", {{5, {8, 8, 8, 0}}, {9, {0, 0, 0, 0}}}, 24, 0x040404, 5},
      {"nearest wins", {{5, {0, 0, 0, 0}}, {9, {16, 16, 16, 0}}}, 32, 0x0C0C0C, 9},  // v = 12
      {"from 16 bits", {{2, {0, 0, 255, 0}}, {3, {255, 0, 0, 0}}}, 16, 0x001F, 3},
      {"from the cube", {{3, {255, 255, 255, 0}}, {4, {0, 0, 0, 0}}}, 8, 215, 3},
      {"black from the cube", {{3, {255, 255, 255, 0}}, {4, {0, 0, 0, 0}}}, 8, 240, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table table(256, RGBQUAD{200, 200, 200, 0});
    for (const auto& [index, colour] : c.entries) table[size_t(index)] = colour;
    Canvas s(1, 1, c.from);
    Canvas d(1, 1, 8, true, false, table);
    s.set(0, 0, c.src);
    ASSERT_TRUE(BitBlt(d.dc(), 0, 0, 1, 1, s.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(d.get(0, 0), c.expected);
  }
}

TEST_P(BothPaths, TheFourRasterOperationsAtEachDepth) {
  struct Case {
    int depth;
    uint32_t dst, src;
  } cases[] = {{1, 1, 0},
               {1, 0, 1},
               {1, 1, 1},
               {8, 0xF0, 0x3C},
               {16, 0x7C1F, 0x83FF},
               {24, 0x123456, 0xF0F0F0},
               {32, 0xFF00FF00, 0x0F0F0F0F}};
  for (const Case& c : cases) {
    for (DWORD rop : kRops) {
      SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " rop " << std::hex << rop);
      Canvas s(3, 1, c.depth);
      Canvas d(3, 1, c.depth);
      for (int x = 0; x < 3; ++x) {
        s.set(x, 0, c.src);
        d.set(x, 0, c.dst);
      }
      ASSERT_TRUE(BitBlt(d.dc(), 1, 0, 1, 1, s.dc(), 1, 0, rop));
      EXPECT_EQ(d.get(1, 0), applyRop(rop, c.dst, c.src, c.depth));
      EXPECT_EQ(d.get(0, 0), c.dst) << "left neighbour touched";
      EXPECT_EQ(d.get(2, 0), c.dst) << "right neighbour touched";
    }
  }
}

struct Rect {
  int x, y, w, h, sx, sy;
};

// Expected destination after a copy, by the rule: a pixel changes only
// where it lies in the rectangle and its source lies inside the source.
std::vector<uint32_t> expectedCopy(const Canvas& src, const std::vector<uint32_t>& srcBefore, const Canvas& dst,
                                   const std::vector<uint32_t>& dstBefore, const Rect& r, DWORD rop) {
  std::vector<uint32_t> out = dstBefore;
  for (int y = 0; y < dst.height(); ++y) {
    for (int x = 0; x < dst.width(); ++x) {
      const int64_t i = int64_t(x) - r.x, j = int64_t(y) - r.y;
      if (i < 0 || j < 0 || i >= r.w || j >= r.h) continue;
      const int64_t u = r.sx + i, v = r.sy + j;
      if (u < 0 || v < 0 || u >= src.width() || v >= src.height()) continue;
      uint32_t& d = out[size_t(y * dst.width() + x)];
      d = applyRop(rop, d, srcBefore[size_t(v * src.width() + u)], dst.depth());
    }
  }
  return out;
}

TEST_P(BothPaths, CopiesClipToBothBitmapsAtEveryEdge) {
  KV_STAND_IN_ONLY("mirrors and copies a rectangle of negative width or height");
  const Rect cases[] = {
      {2, 2, 4, 4, 1, 1},
      {-3, 1, 6, 3, 0, 0},
      {1, -2, 3, 5, 0, 0},
      {6, 1, 5, 3, 0, 0},
      {1, 7, 3, 5, 0, 0},
      {0, 0, 6, 6, -2, 0},
      {0, 0, 6, 6, 0, -3},
      {0, 0, 6, 6, 7, 0},
      {0, 0, 6, 6, 0, 8},
      {-4, -4, 20, 20, -1, -2},
      {9, 0, 3, 3, 0, 0},
      {0, 0, 3, 3, 10, 10},
      {0, 0, 3, 3, -3, 0},
      {0, 0, 0, 5, 0, 0},
      {0, 0, 5, -1, 0, 0},
      {3, 3, 1, 1, 2, 2},
      {INT32_MIN, 0, INT32_MAX, 4, 0, 0},
      {0, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0},
      {-2, 0, INT32_MAX, 3, INT32_MAX, 0},
  };
  std::mt19937 rng(7);
  for (int depth : {1, 8, 24}) {
    for (const Rect& r : cases) {
      SCOPED_TRACE(::testing::Message() << "depth " << depth << " rect " << r.x << "," << r.y << " " << r.w << "x"
                                        << r.h << " from " << r.sx << "," << r.sy);
      Canvas s(9, 7, depth);
      Canvas d(10, 9, depth);
      s.fill(rng);
      d.fill(rng);
      const std::vector<uint32_t> sb = s.pixels(), db = d.pixels();
      EXPECT_TRUE(BitBlt(d.dc(), r.x, r.y, r.w, r.h, s.dc(), r.sx, r.sy, SRCCOPY));
      EXPECT_EQ(d.pixels(), expectedCopy(s, sb, d, db, r, SRCCOPY));
    }
  }
}

TEST_P(BothPaths, OverlappingCopiesWithinOneBitmapReadTheWholeSourceFirst) {
  const POINT moves[] = {{3, 0}, {-3, 0}, {0, 2}, {0, -2}, {2, 2}, {-2, -2}, {2, -2}, {-2, 2}, {1, 0}, {0, 1}, {9, 1}};
  std::mt19937 rng(11);
  for (int depth : kDepths) {
    for (bool topDown : {true, false}) {
      for (DWORD rop : kRops) {
        for (POINT m : moves) {
          SCOPED_TRACE(::testing::Message() << "depth " << depth << (topDown ? " top-down" : " bottom-up") << " rop "
                                            << std::hex << rop << std::dec << " move " << m.x << "," << m.y);
          Canvas c(21, 9, depth, topDown);
          c.fill(rng);
          const std::vector<uint32_t> before = c.pixels();
          const Rect r{3 + m.x, 2 + m.y, 13, 5, 3, 2};
          ASSERT_TRUE(BitBlt(c.dc(), r.x, r.y, r.w, r.h, c.dc(), r.sx, r.sy, rop));
          EXPECT_EQ(c.pixels(), expectedCopy(c, before, c, before, r, rop));
        }
      }
    }
  }
}

TEST_P(BothPaths, BottomUpAndTopDownBitmapsMeetPixelForPixel) {
  std::mt19937 rng(3);
  for (int depth : kDepths) {
    SCOPED_TRACE(::testing::Message() << "depth " << depth);
    Canvas up(7, 5, depth, false);
    Canvas down(7, 5, depth, true);
    up.fill(rng);
    ASSERT_TRUE(BitBlt(down.dc(), 0, 0, 7, 5, up.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(down.pixels(), up.pixels());
    for (int y = 0; y < 5; ++y) EXPECT_EQ(GetPixel(down.dc(), 2, y), GetPixel(up.dc(), 2, y)) << "row " << y;
  }
}

TEST_P(BothPaths, MonochromeBitmapsFromCreateBitmapCopyLikeDibs) {
  std::mt19937 rng(5);
  for (int width : {7, 10, 17, 33}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    Canvas ddb(width, 4, 1, true, true);
    Canvas dib(width, 4, 1);
    Canvas colour(width, 4, 24);
    colour.fill(rng);
    for (int x = 0; x < width; x += 3) colour.set(x, 1, 0xFFFFFF);
    ASSERT_TRUE(BitBlt(ddb.dc(), 1, 0, width, 4, colour.dc(), 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(dib.dc(), 0, 0, width, 4, ddb.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dib.pixels(), ddb.pixels());
    for (int x = 0; x + 1 < width; ++x) EXPECT_EQ(ddb.get(x + 1, 1), x % 3 == 0 ? 1u : 0u) << "pixel " << x;
  }
}

TEST_F(PlatformBlit, CopiesThatCannotHappenFail) {
  KV_STAND_IN_ONLY("takes every raster operation, and copies the pixel of the 1 x 1 bitmap that a fresh DC holds");
  Canvas a(4, 4, 24);
  HDC fresh = CreateCompatibleDC(nullptr);
  for (DWORD rop : {DWORD{0}, DWORD{0x00AA0029}, DWORD{0x00FF0062}, DWORD{0x00660046}}) {
    EXPECT_FALSE(BitBlt(a.dc(), 0, 0, 2, 2, a.dc(), 1, 1, rop)) << std::hex << rop;
  }
  // A DC that still holds its default bitmap has no pixels to give or take.
  a.set(0, 0, 0x123456);
  EXPECT_FALSE(BitBlt(a.dc(), 0, 0, 2, 2, fresh, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(fresh, 0, 0, 2, 2, a.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(a.get(0, 0), 0x123456u);
  EXPECT_TRUE(DeleteDC(fresh));
}

// Copies large enough to be worked in several pieces of a row: the vector
// kernels' blocks of 16 pixels and what is left after them, monochrome bytes
// at every bit offset, short and long rows. Each kind of row routine (with
// every vector instruction, with 16-byte ones, without) against the reference.
TEST_F(PlatformBlit, LargeCopiesMatchTheReference) {
  struct Case {
    int from, to, width, height;
    DWORD rop;
    Rect r;
  } cases[] = {
      {1, 8, 5000, 3, SRCAND, {5, 0, 4990, 3, 3, 0}},     {1, 32, 4100, 2, SRCCOPY, {-7, 1, 4200, 2, 9, 0}},
      {1, 24, 40, 300, SRCPAINT, {1, -3, 39, 300, 2, 5}}, {1, 16, 700, 90, NOTSRCCOPY, {3, 3, 700, 90, 0, 1}},
      {24, 1, 4500, 3, SRCCOPY, {2, 0, 4500, 3, 1, 0}},   {32, 32, 3000, 40, SRCAND, {1, 2, 2990, 38, 3, 1}},
      {32, 24, 700, 5, SRCCOPY, {3, 0, 690, 5, 1, 0}},    {32, 24, 99, 4, SRCAND, {0, 1, 97, 3, 2, 0}},
      {32, 24, 64, 3, SRCPAINT, {1, 0, 63, 3, 0, 0}},     {32, 24, 81, 3, NOTSRCCOPY, {0, 0, 81, 3, 0, 0}},
      {24, 32, 700, 5, SRCCOPY, {2, 0, 695, 5, 3, 0}},    {24, 32, 99, 4, SRCAND, {1, 1, 95, 3, 0, 0}},
      {24, 32, 64, 3, SRCPAINT, {0, 0, 64, 3, 0, 0}},     {24, 32, 83, 3, NOTSRCCOPY, {5, 0, 70, 3, 1, 0}},
      {1, 24, 77, 9, SRCAND, {2, 1, 71, 8, 5, 0}},        {1, 32, 90, 4, SRCPAINT, {0, 0, 87, 4, 3, 0}},
      {1, 8, 67, 4, NOTSRCCOPY, {1, 0, 63, 4, 7, 0}},     {8, 8, 300, 6, SRCCOPY, {3, 1, 290, 5, 6, 0}},
      {24, 24, 200, 4, SRCCOPY, {2, 0, 97, 4, 5, 0}},     {16, 16, 150, 4, SRCPAINT, {1, 0, 137, 4, 3, 0}},
      {16, 32, 700, 5, SRCCOPY, {2, 0, 695, 5, 3, 0}},    {16, 32, 99, 4, SRCAND, {1, 1, 95, 3, 0, 0}},
      {16, 32, 64, 3, SRCPAINT, {0, 0, 64, 3, 0, 0}},     {16, 32, 83, 3, NOTSRCCOPY, {5, 0, 70, 3, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.from << " to " << c.to << ", " << c.width << "x" << c.height
                                      << ", rop " << std::hex << c.rop);
    std::vector<uint32_t> results[4];
    for (int paths : {0, 1, 2, 3}) {
      const kvtest::BlitPaths use(paths);
      std::mt19937 rng(99);
      Canvas s(c.width, c.height, c.from);
      Canvas d(c.width, c.height, c.to);
      s.fill(rng);
      d.fill(rng);
      ASSERT_TRUE(BitBlt(d.dc(), c.r.x, c.r.y, c.r.w, c.r.h, s.dc(), c.r.sx, c.r.sy, c.rop));
      results[paths] = d.pixels();
    }
    for (int paths : {1, 2, 3}) EXPECT_TRUE(results[paths] == results[0]) << kPathNames[paths];
  }
}

void rowRoutinesMatchTheReference(int paths) {
  const uint32_t seed = 20240611;
  std::mt19937 rng(seed);
  Table other(256);
  for (RGBQUAD& q : other) q = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
  const Table tables[] = {cubeTable(), other};
  for (int n = 0; n < 1500; ++n) {
    const DWORD rop = kRops[rng() % 4];
    const int fromDepth = kDepths[rng() % 5];
    const bool same = rng() % 5 == 0;
    const int toDepth = same ? fromDepth : kDepths[rng() % 5];
    const int sw = 1 + int(rng() % 72), sh = 1 + int(rng() % 12);
    const int dw = same ? sw : 1 + int(rng() % 72), dh = same ? sh : 1 + int(rng() % 12);
    const bool srcTopDown = rng() % 2, dstTopDown = rng() % 2;
    const bool srcDdb = fromDepth == 1 && rng() % 3 == 0, dstDdb = toDepth == 1 && rng() % 3 == 0;
    const Table& srcTable = tables[rng() % 2];
    const Table& dstTable = same ? srcTable : tables[rng() % 2];
    const auto coord = [&](int size) { return int(rng() % uint32_t(size + 10)) - 5; };
    const Rect r{coord(dw), coord(dh), int(rng() % 80), int(rng() % 14), coord(sw), coord(sh)};
    const bool colours = rng() % 3 == 0;
    const COLORREF text = colours ? COLORREF(rng() & 0xFFFFFF) : 0,
                   back = colours ? COLORREF(rng() & 0xFFFFFF) : 0xFFFFFF;
    const uint32_t contentSeed = rng();

    struct Result {
      std::vector<uint8_t> bytes;
      std::vector<uint32_t> pixels;
    };
    auto run = [&](int fast) {
      const kvtest::BlitPaths use(fast);
      std::mt19937 content(contentSeed);
      Canvas s(sw, sh, fromDepth, srcTopDown, srcDdb, srcTable);
      s.fill(content);
      // Some source pixels equal to the background colour, so that the
      // conversion to monochrome gives both values.
      Canvas probe(1, 1, fromDepth, true, false, srcTable);
      SetPixel(probe.dc(), 0, 0, back);
      for (int k = 0; k < sw * sh / 3; ++k)
        s.set(int(content() % uint32_t(sw)), int(content() % uint32_t(sh)), probe.get(0, 0));
      Result result;
      if (same) {
        SetBkColor(s.dc(), back);
        SetTextColor(s.dc(), text);
        EXPECT_TRUE(BitBlt(s.dc(), r.x, r.y, r.w, r.h, s.dc(), r.sx, r.sy, rop));
        result = {s.bytes(), s.pixels()};
      } else {
        Canvas d(dw, dh, toDepth, dstTopDown, dstDdb, dstTable);
        d.fill(content);
        SetBkColor(s.dc(), back);
        SetBkColor(d.dc(), back);
        SetTextColor(d.dc(), text);
        EXPECT_TRUE(BitBlt(d.dc(), r.x, r.y, r.w, r.h, s.dc(), r.sx, r.sy, rop));
        result = {d.bytes(), d.pixels()};
      }
      return result;
    };
    const Result fast = run(paths);
    const Result reference = run(0);
    const bool equal = fast.bytes == reference.bytes && fast.pixels == reference.pixels;
    EXPECT_TRUE(equal) << "seed " << seed << " case " << n << ": rop " << std::hex << rop << std::dec << ", depth "
                       << fromDepth << (srcDdb ? " (CreateBitmap)" : "") << " " << sw << "x" << sh
                       << (srcTopDown ? " top-down" : " bottom-up") << " to depth " << toDepth
                       << (dstDdb ? " (CreateBitmap)" : "") << " " << dw << "x" << dh
                       << (dstTopDown ? " top-down" : " bottom-up") << (same ? " (one bitmap)" : "") << ", rect " << r.x
                       << "," << r.y << " " << r.w << "x" << r.h << " from " << r.sx << "," << r.sy << ", text "
                       << std::hex << text << " background " << back;
    if (!equal) break;
  }
}

// Copies between two bitmaps of one format with each raster operation, at
// every row length up to beyond the longest one worked in vector pieces
// (the pieces are chosen by the length), at offsets that move the rows off
// any alignment, top-down onto bottom-up and back: both kinds of row
// routine against the reference, every stored byte (padding included).
TEST_F(PlatformBlit, CopiesOfEveryShortRowLengthMatchTheReference) {
  for (int depth : {8, 16, 24, 32}) {
    const int bytes = depth / 8;
    for (DWORD rop : kRops) {
      for (int length = bytes; length <= 300; length += bytes) {
        const int width = length / bytes, dx = 1 + length % 5, sx = length % 3;
        const bool topDown = length % 2 == 0;
        std::vector<uint8_t> results[4];
        for (int paths : {0, 1, 2, 3}) {
          const kvtest::BlitPaths use(paths);
          std::mt19937 rng{uint32_t(length * 7 + depth)};
          Canvas s(width + 3, 3, depth, topDown);
          Canvas d(width + 6, 4, depth, !topDown);
          s.fill(rng);
          d.fill(rng);
          ASSERT_TRUE(BitBlt(d.dc(), dx, 1, width, 3, s.dc(), sx, 0, rop));
          results[paths] = d.bytes();
        }
        for (int paths : {1, 2, 3}) {
          ASSERT_EQ(results[paths], results[0]) << kPathNames[paths] << ", depth " << depth << ", rop " << std::hex
                                                << rop << std::dec << ", rows of " << length << " bytes";
        }
      }
    }
  }
}

// Conversions that vector kernels work in blocks of pixels, at every width
// up to several blocks and what is left after them, with each operation.
TEST_F(PlatformBlit, ConversionsOfEveryShortWidthMatchTheReference) {
  const std::pair<int, int> pairs[] = {{16, 32}, {24, 32}, {32, 24}, {8, 32}};
  for (const auto& [from, to] : pairs) {
    for (DWORD rop : kRops) {
      for (int width = 1; width <= 70; ++width) {
        std::vector<uint8_t> results[4];
        for (int paths : {0, 1, 2, 3}) {
          const kvtest::BlitPaths use(paths);
          std::mt19937 rng{uint32_t(width * 13 + from)};
          Canvas s(width + 3, 2, from);
          Canvas d(width + 5, 3, to, false);
          s.fill(rng);
          d.fill(rng);
          ASSERT_TRUE(BitBlt(d.dc(), 1 + width % 4, 1, width, 2, s.dc(), width % 3, 0, rop));
          results[paths] = d.bytes();
        }
        for (int paths : {1, 2, 3}) {
          ASSERT_EQ(results[paths], results[0]) << kPathNames[paths] << ", depth " << from << " to " << to << ", rop "
                                                << std::hex << rop << std::dec << ", width " << width;
        }
      }
    }
  }
}

// Every 8-bit pixel onto 32 bits is its own table's entry, whether or not
// the table is the colour cube that the row routines compute instead of
// looking up: the cube itself, and cubes with one entry changed below and
// above 215.
TEST_F(PlatformBlit, EightBitPixelsOntoThirtyTwoBitsTakeTheirTablesColours) {
  Table changedLow = cubeTable(), changedHigh = cubeTable();
  changedLow[5] = RGBQUAD{254, 0, 0, 0};
  changedHigh[230] = RGBQUAD{255, 255, 255, 0};
  const Table* tables[] = {nullptr, &changedLow, &changedHigh};
  const Table cube = cubeTable();
  for (const Table* changed : tables) {
    const Table& table = changed ? *changed : cube;
    for (int paths : {0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << kPathNames[paths] << (changed ? ", a changed cube" : ", the cube"));
      const kvtest::BlitPaths use(paths);
      Canvas s(256, 1, 8, true, false, table);
      Canvas d(256, 1, 32);
      for (int i = 0; i < 256; ++i) s.set(i, 0, uint32_t(i));
      ASSERT_TRUE(BitBlt(d.dc(), 0, 0, 256, 1, s.dc(), 0, 0, SRCCOPY));
      for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = table[size_t(i)];
        ASSERT_EQ(d.get(i, 0), uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue) << "index " << i;
      }
    }
  }
}

// Each kind of row routine and the per-pixel reference give the same bytes over a seeded table of random
// copies: every pair of depths and operation, rectangles that clip at any
// edge, copies within one bitmap.
TEST_F(PlatformBlit, RowRoutinesMatchTheReference) {
  for (int paths : {1, 2, 3}) {
    SCOPED_TRACE(kPathNames[paths]);
    rowRoutinesMatchTheReference(paths);
  }
}

// MaskBlt against a model made of BitBlt: each pixel of the rectangle
// that lies inside the destination, the source and the mask takes the
// source's pixel as BitBlt converts it where the mask bit calls for the
// copy, and every other pixel keeps its value. Seeded random copies: every
// pair of depths, masks of either kind and either orientation at any bit
// offset, rows of any width (past the 32 pixels of a group), rectangles that
// clip at any edge, both ways round of the two operations, copies within one
// bitmap; every kind of path gives the same bytes.
TEST_F(PlatformBlit, MaskedCopiesMatchTheirModel) {
  KV_STAND_IN_ONLY("turns the mask into colours first (at depth 8 white is entry 215) and takes colour masks");
  const uint32_t seed = 20261223;
  std::mt19937 rng(seed);
  const int colorDepths[] = {8, 16, 24, 32};
  for (int n = 0; n < 1200; ++n) {
    const bool same = rng() % 4 != 0;
    const int fromDepth = same ? colorDepths[rng() % 4] : kDepths[rng() % 5];
    const int toDepth = same ? fromDepth : colorDepths[rng() % 4];
    const bool within = same && rng() % 8 == 0;
    const int sw = 1 + int(rng() % 90), sh = 1 + int(rng() % 10);
    const int dw = within ? sw : 1 + int(rng() % 90), dh = within ? sh : 1 + int(rng() % 10);
    const int mw = sw + int(rng() % 9), mh = sh + int(rng() % 3);
    const bool maskDdb = rng() % 2, maskTopDown = rng() % 2, srcTopDown = rng() % 2, dstTopDown = rng() % 2;
    const auto coord = [&](int size) { return int(rng() % uint32_t(size + 10)) - 5; };
    const auto below = [&](int n) { return n > 0 ? int(rng() % uint32_t(n)) : 0; };
    int x = coord(dw), y = coord(dh), w = int(rng() % 95), h = int(rng() % 12), sx = coord(sw), sy = coord(sh);
    if (rng() % 2) {
      // Inside all three bitmaps, as a sprite drawn on the screen is.
      w = 1 + below(std::min(dw, sw));
      h = 1 + below(std::min(dh, sh));
      x = below(dw - w + 1), y = below(dh - h + 1), sx = below(sw - w + 1), sy = below(sh - h + 1);
    }
    // Mostly where a masked sprite's mask lies, under its source.
    const bool underSource = rng() % 3 != 0;
    const int mx = underSource ? sx : coord(mw), my = underSource ? sy : coord(mh);
    const bool copyOnes = rng() % 2;
    const DWORD rop = copyOnes ? MAKEROP4(SRCCOPY, DSTCOPY) : MAKEROP4(DSTCOPY, SRCCOPY);
    const uint32_t contentSeed = rng();

    auto run = [&](int paths, std::vector<uint32_t>* expected) {
      const kvtest::BlitPaths use(paths);
      std::mt19937 content(contentSeed);
      Canvas s(sw, sh, fromDepth, srcTopDown);
      Canvas d(dw, dh, toDepth, dstTopDown);
      Canvas m(mw, mh, 1, maskTopDown, maskDdb);
      s.fill(content);
      d.fill(content);
      m.fill(content);
      Canvas& target = within ? s : d;
      if (expected) {
        Canvas copied(target.width(), target.height(), toDepth, dstTopDown);
        for (int j = 0; j < target.height(); ++j)
          for (int i = 0; i < target.width(); ++i) copied.set(i, j, target.get(i, j));
        EXPECT_TRUE(BitBlt(copied.dc(), x, y, w, h, s.dc(), sx, sy, SRCCOPY));
        *expected = target.pixels();
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < w; ++i) {
            const int tx = x + i, ty = y + j, px = sx + i, py = sy + j, bx = mx + i, by = my + j;
            if (tx < 0 || ty < 0 || tx >= target.width() || ty >= target.height() || px < 0 || py < 0 || px >= sw ||
                py >= sh || bx < 0 || by < 0 || bx >= mw || by >= mh)
              continue;
            if ((m.get(bx, by) != 0) == copyOnes) (*expected)[size_t(ty * target.width() + tx)] = copied.get(tx, ty);
          }
      }
      EXPECT_TRUE(MaskBlt(target.dc(), x, y, w, h, s.dc(), sx, sy, m.bitmap(), mx, my, rop));
      return std::make_pair(target.bytes(), target.pixels());
    };
    std::vector<uint32_t> expected;
    const auto reference = run(0, &expected);
    bool equal = reference.second == expected;
    EXPECT_TRUE(equal) << "the reference path, case " << n;
    for (int paths : {1, 2, 3}) {
      const auto result = run(paths, nullptr);
      EXPECT_EQ(result.first, reference.first) << kPathNames[paths] << ", case " << n;
      equal = equal && result.first == reference.first;
    }
    if (!equal) {
      ADD_FAILURE() << "seed " << seed << " case " << n << ": depth " << fromDepth << " " << sw << "x" << sh
                    << " to depth " << toDepth << " " << dw << "x" << dh << (within ? " (one bitmap)" : "") << ", mask "
                    << mw << "x" << mh << (maskDdb ? " (CreateBitmap)" : "")
                    << (maskTopDown ? " top-down" : " bottom-up") << " at " << mx << "," << my << ", rect " << x << ","
                    << y << " " << w << "x" << h << " from " << sx << "," << sy
                    << (copyOnes ? ", copied where 1" : ", copied where 0");
      break;
    }
  }
}

// Masked copies inside all three bitmaps at every mask bit offset and every
// width up to past one group of 32 pixels, from masks 48 pixels wide, whose
// rows are 6 and 8 bytes long, so that a group's bits can start anywhere
// from eight bytes before the end of a row to its last: each kind of path
// against the reference, every stored byte.
TEST_F(PlatformBlit, MaskedCopiesAtEveryMaskOffsetAndWidthMatchTheReference) {
  KV_STAND_IN_ONLY("turns the mask into colours first (at depth 8 white is entry 215) and takes colour masks");
  for (int depth : {8, 24}) {
    for (bool ddb : {true, false}) {
      for (int offset = 0; offset < 48; ++offset) {
        for (int width = 1; width + offset <= 48 && width <= 40; ++width) {
          std::vector<uint8_t> results[4];
          for (int paths : {0, 1, 2, 3}) {
            const kvtest::BlitPaths use(paths);
            std::mt19937 rng{uint32_t(width * 31 + offset)};
            Canvas s(48, 2, depth), d(50, 3, depth), m(48, 2, 1, true, ddb);
            s.fill(rng);
            d.fill(rng);
            m.fill(rng);
            ASSERT_TRUE(
                MaskBlt(d.dc(), 1, 1, width, 2, s.dc(), offset, 0, m.bitmap(), offset, 0, MAKEROP4(DSTCOPY, SRCCOPY)));
            results[paths] = d.bytes();
          }
          for (int paths : {1, 2, 3})
            ASSERT_EQ(results[paths], results[0])
                << kPathNames[paths] << ", depth " << depth << (ddb ? ", CreateBitmap mask" : ", DIB mask")
                << ", bit offset " << offset << ", width " << width;
        }
      }
    }
  }
}

// Parts of a 32 x 32 sprite that take its last rows, drawn into the last
// rows and columns of a destination as well as its first, with either
// bitmap top-down or bottom-up: near the end of a bitmap's pixels a row's
// last piece is blended byte by byte, elsewhere whole. Each kind of path
// against the reference, every stored byte.
TEST_F(PlatformBlit, MaskedPartsThatEndABitmapMatchTheReference) {
  KV_STAND_IN_ONLY("turns the mask into colours first (at depth 8 white is entry 215)");
  for (int depth : {8, 32}) {
    for (bool srcTopDown : {true, false}) {
      for (bool dstTopDown : {true, false}) {
        std::mt19937 rng{uint32_t(depth * 4 + srcTopDown * 2 + dstTopDown)};
        Canvas s(32, 32, depth, srcTopDown), m(32, 32, 1, true, true);
        s.fill(rng);
        m.fill(rng);
        Canvas d(40, 36, depth, dstTopDown);
        const uint32_t contentSeed = rng();
        for (int sx : {0, 1, 7, 17, 31}) {
          for (int w = 1; sx + w <= 32; w += 3) {
            for (int sy : {0, 17, 31}) {
              const int h = 32 - sy;
              for (bool atEnd : {true, false}) {
                const int x = atEnd ? d.width() - w : 0, y = atEnd ? d.height() - h : 0;
                std::vector<uint8_t> results[4];
                for (int paths : {0, 1, 2, 3}) {
                  const kvtest::BlitPaths use(paths);
                  std::mt19937 content(contentSeed);
                  d.fill(content);
                  ASSERT_TRUE(
                      MaskBlt(d.dc(), x, y, w, h, s.dc(), sx, sy, m.bitmap(), sx, sy, MAKEROP4(DSTCOPY, SRCCOPY)));
                  results[paths] = d.bytes();
                }
                for (int paths : {1, 2, 3})
                  ASSERT_EQ(results[paths], results[0])
                      << kPathNames[paths] << ", depth " << depth << (srcTopDown ? ", top-down" : ", bottom-up")
                      << " source, " << (dstTopDown ? "top-down" : "bottom-up") << " destination, part " << sx << ","
                      << sy << " " << w << "x" << h << " at " << x << "," << y;
              }
            }
          }
        }
      }
    }
  }
}

// What MaskBlt refuses leaves the destination as it was; without a mask,
// or with one operation for both halves, it is a BitBlt of the foreground's.
TEST_F(PlatformBlit, MaskBltRefusesWhatItDoesNotDoAndFallsBackToBitBlt) {
  KV_STAND_IN_ONLY("turns the mask into colours first (at depth 8 white is entry 215) and takes colour masks");
  std::mt19937 rng(5);
  Canvas s(8, 4, 24), d(8, 4, 24), mono(8, 4, 1), color(8, 4, 24), monoTarget(8, 4, 1);
  s.fill(rng);
  mono.fill(rng);
  color.fill(rng);
  const DWORD masked = MAKEROP4(DSTCOPY, SRCCOPY);
  struct Refused {
    const char* what;
    HDC dest;
    HBITMAP mask;
    DWORD rop;
  };
  const Refused refused[] = {
      {"a colour mask", d.dc(), color.bitmap(), masked},
      {"an operation other than SRCCOPY and DSTCOPY", d.dc(), mono.bitmap(), MAKEROP4(SRCAND, SRCCOPY)},
      {"a monochrome destination", monoTarget.dc(), mono.bitmap(), masked},
      {"no destination DC", nullptr, mono.bitmap(), masked},
      {"a mask that is no bitmap", d.dc(), reinterpret_cast<HBITMAP>(d.dc()), masked},
  };
  for (const Refused& r : refused) {
    d.fill(rng);
    monoTarget.fill(rng);
    const std::vector<uint32_t> before = d.pixels(), monoBefore = monoTarget.pixels();
    EXPECT_FALSE(MaskBlt(r.dest, 0, 0, 8, 4, s.dc(), 0, 0, r.mask, 0, 0, r.rop)) << r.what;
    EXPECT_EQ(d.pixels(), before) << r.what;
    EXPECT_EQ(monoTarget.pixels(), monoBefore) << r.what;
  }
  d.fill(rng);
  EXPECT_TRUE(MaskBlt(d.dc(), 0, 0, 8, 4, s.dc(), 0, 0, nullptr, 0, 0, masked)) << "no mask: DSTCOPY";
  EXPECT_NE(d.pixels(), s.pixels());
  EXPECT_TRUE(MaskBlt(d.dc(), 0, 0, 8, 4, s.dc(), 0, 0, nullptr, 0, 0, MAKEROP4(SRCCOPY, DSTCOPY)));
  EXPECT_EQ(d.pixels(), s.pixels()) << "no mask: SRCCOPY";
  d.fill(rng);
  EXPECT_TRUE(MaskBlt(d.dc(), 0, 0, 8, 4, s.dc(), 0, 0, mono.bitmap(), 0, 0, MAKEROP4(SRCCOPY, SRCCOPY)));
  EXPECT_EQ(d.pixels(), s.pixels()) << "SRCCOPY for both halves";
}

}  // namespace
