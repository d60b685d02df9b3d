// The candidates of the composition's overlap walks: over seeded random
// rectangles (small and huge ones, empty ones, ones whose 16-bit sums
// wrapped, anywhere in the 16-bit plane), the candidates of a query from an
// index on are the entered rectangles that overlap it and those that
// wrapped, each once; a wrapped query has every index from there on.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "compose/overlap_grid.h"
#include "compose/rect16.h"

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

TEST(OverlapGrid, EveryOverlappingEntryIsACandidateOnce) {
  const Scene scenes[] = {
      {"sprites on a screen", 400, 40, 0, 600},
      {"a few large ones", 400, 3000, 0, 200},
      {"the whole 16-bit plane", 32000, 200, 0, 300},
      {"huge rectangles", 30000, 65535, 0, 100},
      {"wrapped sums", 500, 64, 20, 300},
      {"empty ones", 50, 2, 0, 400},
      {"one entry", 100, 50, 0, 1},
  };
  const uint32_t seed = 1414;
  std::mt19937 rng(seed);
  OverlapGrid grid;
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    for (int round = 0; round < 4; ++round) {
      std::vector<ControlBounds> rects(s.count);
      std::vector<bool> entered(s.count);
      grid.begin(s.count);
      for (uint32_t i = 0; i < s.count; ++i) {
        rects[i] = randomRect(rng, s);
        entered[i] = rng() % 4 != 0;
        if (entered[i]) grid.add(i, rects[i]);
      }
      grid.finish();
      auto wrapped = [](const ControlBounds& r) { return r.right < r.left || r.bottom < r.top; };
      std::vector<int> seen(s.count, 0);
      for (int q = 0; q < 200; ++q) {
        const ControlBounds query = randomRect(rng, s);
        const uint32_t from = rng() % 3 == 0 ? rng() % s.count : 0;
        std::fill(seen.begin(), seen.end(), 0);
        bool inRange = true;
        grid.visit(query, from, [&](uint32_t i) {
          if (i >= s.count)
            inRange = false;
          else
            ++seen[i];
        });
        ASSERT_TRUE(inRange) << "seed " << seed << ": a candidate beyond the count";
        for (uint32_t i = 0; i < s.count; ++i) {
          const int expected = i < from                          ? 0
                               : wrapped(query)                  ? 1
                               : !entered[i]                     ? 0
                               : wrapped(rects[i])               ? 1
                               : rects16Overlap(query, rects[i]) ? 1
                                                                 : 0;
          ASSERT_EQ(seen[i], expected) << "seed " << seed << " round " << round << " query " << q << " from " << from
                                       << ": entry " << i << " came " << seen[i] << " times";
        }
      }
    }
  }
}

// Entries that cannot be placed in cells, and queries that cannot either.
TEST(OverlapGrid, WrappedRectanglesMeetEverything) {
  OverlapGrid grid;
  grid.begin(3);
  const ControlBounds wrapped = rect16(32760, 0, 32, 32);  // right = -32744
  grid.add(0, rect16(0, 0, 10, 10));
  grid.add(2, wrapped);
  grid.finish();
  std::vector<uint32_t> got;
  grid.visit(rect16(5000, 5000, 10, 10), 0, [&](uint32_t i) { got.push_back(i); });
  EXPECT_EQ(got, std::vector<uint32_t>{2}) << "a wrapped entry is a candidate of a query far from it";
  got.clear();
  grid.visit(wrapped, 0, [&](uint32_t i) { got.push_back(i); });
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 2})) << "a wrapped query has every index as a candidate";
}

TEST(OverlapGrid, AGridWithoutEntriesHasNoCandidates) {
  OverlapGrid grid;
  grid.begin(5);
  grid.finish();
  int calls = 0;
  grid.visit(rect16(0, 0, 100, 100), 0, [&](uint32_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
