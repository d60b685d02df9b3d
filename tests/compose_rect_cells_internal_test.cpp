// The set of rectangles of the composition's overlap walks: over seeded
// random rectangles (small and huge ones, empty ones, ones whose 16-bit sums
// wrapped, anywhere in the 16-bit plane), a query meets the set exactly when
// one of the rectangles added overlaps it.
#include <gtest/gtest.h>
#include <stdint.h>

#include <limits.h>

#include <algorithm>
#include <random>
#include <vector>

#include "compose/rect16.h"
#include "compose/rect_cells.h"

namespace {

struct Scene {
  const char* name;
  int32_t spread;   // positions within +-spread of 0 (before taking 16 bits)
  int32_t maxSide;  // sizes 0 .. maxSide
  int wrapPercent;  // rectangles placed to wrap at the end of the 16-bit range
  uint32_t count;
};

ControlBounds randomRect(std::mt19937& rng, const Scene& s) {
  if (int(rng() % 100) < s.wrapPercent) {
    // Near the far end, so that left + width passes 32767.
    const int32_t x = 32767 - int32_t(rng() % 40), y = int32_t(rng() % 2000) - 1000;
    return rect16(x, y, 1 + int32_t(rng() % 80), 1 + int32_t(rng() % 80));
  }
  const int32_t x = int32_t(rng() % uint32_t(2 * s.spread + 1)) - s.spread;
  const int32_t y = int32_t(rng() % uint32_t(2 * s.spread + 1)) - s.spread;
  return rect16(x, y, int32_t(rng() % uint32_t(s.maxSide + 1)), int32_t(rng() % uint32_t(s.maxSide + 1)));
}

// The area begin() is told of: the spans of the rectangles to come, less
// some of them now and then (those then lie outside it).
void beginOver(RectCells& cells, const std::vector<ControlBounds>& rects, std::mt19937& rng) {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  const bool shrink = rng() % 4 == 0;
  for (const ControlBounds& r : rects) {
    if (RectCells::inverted(r) || (shrink && rng() % 3 == 0)) continue;
    const RectCells::Span s = RectCells::span(r);
    left = std::min(left, s.left);
    top = std::min(top, s.top);
    right = std::max(right, s.right);
    bottom = std::max(bottom, s.bottom);
  }
  cells.begin(left, top, right, bottom);
}

TEST(RectCells, AQueryMeetsTheSetWhenAnAddedRectangleOverlapsIt) {
  const Scene scenes[] = {
      {"sprites on a screen", 400, 40, 0, 600},
      {"a few large ones", 400, 3000, 0, 200},
      {"the whole 16-bit plane", 32000, 200, 0, 300},
      {"huge rectangles", 30000, 65535, 0, 100},
      {"wrapped sums", 500, 64, 20, 300},
      {"empty ones", 50, 2, 0, 400},
      {"one entry", 100, 50, 0, 1},
      {"a few, some wrapped", 300, 40, 10, 24},
      {"just past a few", 300, 40, 10, 44},
  };
  const uint32_t seed = 1414;
  std::mt19937 rng(seed);
  for (VectorSet scan : {VectorSet::Plain, VectorSet::Sse2, VectorSet::Avx2}) {
    if (!canUse(scan)) continue;
    for (const Scene& s : scenes) {
      RectCells cells;
      cells.setScan(scan);
      SCOPED_TRACE(::testing::Message() << s.name << ", vector set " << int(scan));
      for (int round = 0; round < 4; ++round) {
        std::vector<ControlBounds> rects(s.count);
        for (ControlBounds& r : rects) r = randomRect(rng, s);
        beginOver(cells, rects, rng);
        std::vector<ControlBounds> added;
        for (const ControlBounds& r : rects) {
          if (rng() % 4 == 0) continue;
          cells.add(r);
          added.push_back(r);
        }
        ASSERT_TRUE(cells.complete());
        for (int q = 0; q < 300; ++q) {
          const ControlBounds query = randomRect(rng, s);
          bool expected = false;
          for (const ControlBounds& r : added) expected = expected || rects16Overlap(query, r);
          ASSERT_EQ(cells.meets(query), expected)
              << "seed " << seed << " round " << round << " query " << q << ": " << query.left << "," << query.top
              << " to " << query.right << "," << query.bottom;
        }
      }
    }
  }
}

TEST(RectCells, WrappedRectanglesAndQueriesAreTestedExactly) {
  RectCells cells;
  const ControlBounds wrapped = rect16(32760, 0, 32, 32);  // right = -32744
  cells.begin(0, 0, 9, 9);
  cells.add(rect16(0, 0, 10, 10));
  cells.add(wrapped);
  // A wrapped rectangle overlaps, by the 16-bit test, only one that spans
  // nearly the whole plane; not even itself.
  const ControlBounds plane = rect16(-32768, 20, 65535, 10);
  ASSERT_TRUE(rects16Overlap(plane, wrapped));
  EXPECT_TRUE(cells.meets(plane));
  EXPECT_FALSE(cells.meets(rect16(5000, 5000, 10, 10)));
  EXPECT_FALSE(cells.meets(wrapped));
  EXPECT_FALSE(cells.meets(rect16(32765, 5, 10, 10)));
  EXPECT_TRUE(cells.meets(rect16(-5, -5, 6, 6)));
  EXPECT_FALSE(cells.meets(rect16(10, 0, 5, 5))) << "touching is not overlapping";
}

TEST(RectCells, AnEmptySetMeetsNothing) {
  RectCells cells;
  cells.begin(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  EXPECT_FALSE(cells.meets(rect16(0, 0, 100, 100)));
  cells.add(rect16(20, 20, 5, 5));  // outside the (empty) area it was told of
  EXPECT_TRUE(cells.meets(rect16(0, 0, 100, 100)));
  EXPECT_FALSE(cells.meets(rect16(0, 0, 20, 20)));
}

}  // namespace
