// The written parts of the screen, in 8 x 8 cells: over seeded random
// rectangles (inside, across the edges and outside screens of several
// widths, some wider than one word of cells), within() gives the bounding
// box of the marked cells under a rectangle, cut to it and the screen,
// exactly as a grid of one flag per cell does.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "compose/damage_cells.h"

namespace {

// One flag per cell, the plain way.
struct FlagGrid {
  int32_t width, height, columns, rows;
  std::vector<bool> flags;

  FlagGrid(int32_t w, int32_t h) : width(w), height(h), columns((w + 7) / 8), rows((h + 7) / 8) {
    flags.assign(size_t(columns) * size_t(rows), false);
  }
  // The cells under r on the screen, both ends included; false for none.
  bool cells(const DamageCells::Rect& r, int64_t& c0, int64_t& r0, int64_t& c1, int64_t& r1) const {
    const int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
    const int64_t right = std::min<int64_t>(r.x + r.width, width), bottom = std::min<int64_t>(r.y + r.height, height);
    if (left >= right || top >= bottom) return false;
    c0 = left / 8, r0 = top / 8, c1 = (right - 1) / 8, r1 = (bottom - 1) / 8;
    return true;
  }
  void add(const DamageCells::Rect& r) {
    int64_t c0, r0, c1, r1;
    if (!cells(r, c0, r0, c1, r1)) return;
    for (int64_t y = r0; y <= r1; ++y)
      for (int64_t x = c0; x <= c1; ++x) flags[size_t(y * columns + x)] = true;
  }
  bool within(DamageCells::Rect& r) const {
    int64_t c0, r0, c1, r1;
    if (!cells(r, c0, r0, c1, r1)) return false;
    int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;
    for (int64_t y = r0; y <= r1; ++y)
      for (int64_t x = c0; x <= c1; ++x)
        if (flags[size_t(y * columns + x)]) {
          left = std::min(left, x * 8), right = std::max(right, x * 8 + 8);
          top = std::min(top, y * 8), bottom = std::max(bottom, y * 8 + 8);
        }
    if (right < 0) return false;
    left = std::max({left, r.x, int64_t(0)}), top = std::max({top, r.y, int64_t(0)});
    right = std::min({right, r.x + r.width, int64_t(width)});
    bottom = std::min({bottom, r.y + r.height, int64_t(height)});
    r = {left, top, right - left, bottom - top};
    return true;
  }
};

DamageCells::Rect randomRect(std::mt19937& rng, int32_t width, int32_t height, int32_t maxSide) {
  const int64_t x = int64_t(rng() % uint32_t(width + 2 * maxSide)) - maxSide;
  const int64_t y = int64_t(rng() % uint32_t(height + 2 * maxSide)) - maxSide;
  return {x, y, int64_t(rng() % uint32_t(maxSide + 1)), int64_t(rng() % uint32_t(maxSide + 1))};
}

TEST(DamageCells, WithinGivesTheBoxOfTheMarkedCellsUnderARectangle) {
  struct Screen {
    int32_t width, height, maxSide, adds;
  };
  // Widths of one word of cells, just over one, several, and not a multiple
  // of 8; a tall one whose rectangles span more than 64 rows of cells.
  const Screen screens[] = {{160, 120, 30, 12}, {520, 60, 40, 20}, {640, 480, 40, 30},
                            {1100, 90, 300, 8}, {13, 5, 6, 3},     {200, 1300, 800, 6}};
  std::mt19937 rng(2718);
  DamageCells damage;
  for (const Screen& s : screens) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    for (int round = 0; round < 40; ++round) {
      ASSERT_TRUE(damage.begin(s.width, s.height));
      FlagGrid grid(s.width, s.height);
      for (int step = 0; step < 60; ++step) {
        // Marks come in bursts between the queries, as in a composition.
        if (rng() % 3 == 0) {
          for (int a = int(rng() % uint32_t(s.adds)); a > 0; --a) {
            const DamageCells::Rect r = randomRect(rng, s.width, s.height, s.maxSide);
            damage.add(r);
            grid.add(r);
          }
        }
        const DamageCells::Rect asked = randomRect(rng, s.width, s.height, s.maxSide);
        DamageCells::Rect expected = asked, part{};
        const bool found = grid.within(expected);
        ASSERT_EQ(damage.within(asked, part), found) << "round " << round << ", step " << step;
        if (found) {
          EXPECT_EQ(part.x, expected.x);
          EXPECT_EQ(part.y, expected.y);
          EXPECT_EQ(part.width, expected.width);
          EXPECT_EQ(part.height, expected.height);
        }
      }
    }
  }
}

}  // namespace
