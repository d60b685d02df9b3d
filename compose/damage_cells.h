// The parts of the screen buffer that a composition has written so far, in
// cells of 8 x 8 pixels: what it erased and the sprites it drew whole. A
// sprite that stands where it was last drawn, in a screen that showed the
// sprites in priority order, needs drawing again only over such cells; the
// rest of it is on screen already, with whatever lies over it.
#pragma once

#include <stdint.h>

#include <vector>

class DamageCells {
 public:
  struct Rect {
    int64_t x, y, width, height;  // screen pixels; parts off the screen count for nothing
  };

  // Starts empty for a screen of that size; false when memory is short.
  bool begin(int32_t width, int32_t height) noexcept;
  // Marks the cells under the rectangle, when the next within() comes: a
  // composition that never asks does not pay for marking them.
  void add(const Rect& r) noexcept;
  // Gives `part` the smallest rectangle that holds every marked cell under r
  // (cut to r and the screen); false, and `part` as it was, when none is
  // marked.
  bool within(const Rect& r, Rect& part) noexcept;

 private:
  static constexpr int kShift = 3;
  struct Span {
    int32_t c0, r0, c1, r1;  // cells, both ends included
  };
  bool spanOf(const Rect& r, Span& s) const noexcept;
  void mark(const Rect& r) noexcept;

  int32_t width_ = 0, height_ = 0, columns_ = 0, rows_ = 0, words_ = 0;
  std::vector<uint64_t> cells_;  // row by row, `words_` words a row, a bit per cell, 1 where written
  std::vector<Rect> waiting_;    // added, not marked yet
};
