/*
 * Keeps a bit grid over the screen, one bit per square cell, that narrows a rectangle to the part
 * where something was recorded. Added rectangles only queue until a query turns them into bits, so
 * a run without queries never pays for marking. begin must succeed before the other calls, since
 * it sizes the grid they index. Answers are rounded to cells: they may cover unrecorded pixels but
 * miss no recorded one.
 */
#include "compose/damage_cells.h"

#include <algorithm>
#include <new>

namespace {

// The bits of word `w` of a row that stand for the cells c0..c1.
uint64_t cellsInWord(int32_t w, int32_t c0, int32_t c1) {
  // The word must hold part of the span, or a shift count leaves 0..63. Cells 60..70 give bits
  // 60..63 in word 0 and bits 0..6 in word 1.
  const int32_t lo = std::max(c0 - 64 * w, 0), hi = std::min(c1 - 64 * w, 63);
  return (~uint64_t(0) << lo) & (~uint64_t(0) >> (63 - hi));
}

}  // namespace

bool DamageCells::begin(int32_t width, int32_t height) noexcept {
  waiting_.clear();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + (1 << kShift) - 1) >> kShift;
  rows_ = (height_ + (1 << kShift) - 1) >> kShift;
  words_ = (columns_ + 63) / 64;
  try {
    cells_.assign(size_t(words_) * size_t(rows_), 0);
  } catch (const std::bad_alloc&) {
    columns_ = rows_ = words_ = 0;
    return false;
  }
  return true;
}

bool DamageCells::spanOf(const Rect& r, Span& s) const noexcept {
  const int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(r.x + r.width, width_), bottom = std::min<int64_t>(r.y + r.height, height_);
  if (left >= right || top >= bottom) return false;
  // The far edges are exclusive, so a rectangle ending on a cell boundary does not take the next
  // cell.
  s = {int32_t(left >> kShift), int32_t(top >> kShift), int32_t((right - 1) >> kShift),
       int32_t((bottom - 1) >> kShift)};
  return true;
}

void DamageCells::add(const Rect& r) noexcept {
  try {
    waiting_.push_back(r);
  } catch (const std::bad_alloc&) {
    // Marking early is harmless: bits are only ever set, so order does not matter.
    mark(r);
  }
}

void DamageCells::mark(const Rect& r) noexcept {
  Span s;
  if (!spanOf(r, s)) return;
  for (int32_t w = s.c0 >> 6; w <= s.c1 >> 6; ++w) {
    const uint64_t bits = cellsInWord(w, s.c0, s.c1);
    uint64_t* word = &cells_[size_t(s.r0) * size_t(words_) + size_t(w)];
    for (int32_t row = s.r0; row <= s.r1; ++row, word += words_) *word |= bits;
  }
}

bool DamageCells::within(const Rect& r, Rect& part) noexcept {
  for (const Rect& w : waiting_) mark(w);
  waiting_.clear();
  Span s;
  if (!spanOf(r, s)) return false;
  int32_t c0 = INT32_MAX, c1 = -1, r0 = INT32_MAX, r1 = -1;
  for (int32_t w = s.c0 >> 6; w <= s.c1 >> 6; ++w) {
    const uint64_t under = cellsInWord(w, s.c0, s.c1);
    const uint64_t* word = &cells_[size_t(s.r0) * size_t(words_) + size_t(w)];
    uint64_t seen = 0;
    // The rows with a marked cell as bits, 64 rows at a time, without a
    // branch on any cell.
    for (int32_t base = s.r0; base <= s.r1; base += 64) {
      const int32_t count = std::min(s.r1 - base + 1, 64);
      uint64_t rows = 0;
      for (int32_t k = 0; k < count; ++k, word += words_) {
        const uint64_t bits = *word & under;
        seen |= bits;
        rows |= uint64_t(bits != 0) << k;
      }
      if (!rows) continue;
      // The bit scans need a nonzero word, hence the test above. With base 64 and rows 1 and 2
      // set, r0 becomes 65 and r1 66.
      r0 = std::min(r0, base + __builtin_ctzll(rows));
      r1 = std::max(r1, base + 63 - __builtin_clzll(rows));
    }
    if (!seen) continue;
    c0 = std::min(c0, 64 * w + __builtin_ctzll(seen));
    c1 = std::max(c1, 64 * w + 63 - __builtin_clzll(seen));
  }
  if (c1 < 0) return false;
  // Cells can reach past the rectangle and the screen, so their bounding box is cut back to both.
  const int64_t left = std::max<int64_t>({r.x, int64_t(c0) << kShift, 0});
  const int64_t top = std::max<int64_t>({r.y, int64_t(r0) << kShift, 0});
  const int64_t right = std::min<int64_t>({r.x + r.width, int64_t(c1 + 1) << kShift, width_});
  const int64_t bottom = std::min<int64_t>({r.y + r.height, int64_t(r1 + 1) << kShift, height_});
  part = {left, top, right - left, bottom - top};
  return true;
}
