// The candidates of a composition's overlap walks: a coarse grid of square
// cells over the 16-bit rectangles of some sprites, so that a rectangle meets
// the sprites in the cells it covers instead of every sprite on the surface.
// The candidates of a query rectangle are the entries that overlap it (by
// rects16Overlap), each once, and the entries that cannot be placed in cells
// (below). The order of the candidates is not the list order: the walks that
// use the grid mark each candidate on its own merits.
//
// Rectangles whose far edge lies before their near edge (a 16-bit sum that
// wrapped) cannot be placed in cells: such an entry is a candidate of every
// query, and such a query has every index below `count` as a candidate.
// When memory is short the same happens to every query, which then costs
// what the plain walk over every sprite costs. The caller therefore still
// tests each candidate.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "plugin/host_abi.h"

class OverlapGrid {
 public:
  // Starts a grid for indices 0 .. count - 1, with no entries.
  void begin(uint32_t count) noexcept;
  // Enters index i (below count, each index once) with its rectangle.
  void add(uint32_t i, const ControlBounds& rect) noexcept;
  // Sorts the entries into their cells; queries may follow.
  void finish() noexcept;

  // Calls f(i) for every candidate of `rect` whose index is `from` or more.
  template <class F>
  void visit(const ControlBounds& rect, uint32_t from, F f) const;

 private:
  // An entry's pixels, both ends included (a rectangle of no width or height
  // keeps the one column or row at its near edge, which another rectangle
  // can still overlap).
  struct Span {
    int32_t left, top, right, bottom;
  };
  struct Entry {
    uint32_t index;
    ControlBounds rect;
  };

  static bool inverted(const ControlBounds& r) { return r.right < r.left || r.bottom < r.top; }
  static Span spanOf(const ControlBounds& r);
  int32_t column(int32_t x) const { return (x - originX_) >> shift_; }
  int32_t row(int32_t y) const { return (y - originY_) >> shift_; }

  uint32_t count_ = 0;
  bool everything_ = false;  // memory was short: every index is a candidate
  std::vector<Entry> entries_;
  std::vector<uint32_t> wrapped_;  // indices of the inverted entries
  int32_t originX_ = 0, originY_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  int shift_ = 0;                    // cells of 1 << shift_ pixels a side
  std::vector<uint32_t> cellStart_;  // per cell, its first item; one more at the end
  std::vector<Entry> cellItems_;     // the entries again, cell by cell
};

template <class F>
void OverlapGrid::visit(const ControlBounds& rect, uint32_t from, F f) const {
  if (everything_ || inverted(rect)) {
    for (uint32_t i = from; i < count_; ++i) f(i);
    return;
  }
  if (columns_ > 0) {
    const Span q = spanOf(rect);
    const int32_t c0 = q.left > originX_ ? column(q.left) : 0;
    const int32_t r0 = q.top > originY_ ? row(q.top) : 0;
    const int32_t c1 = q.right < originX_ ? -1 : std::min(column(q.right), columns_ - 1);
    const int32_t r1 = q.bottom < originY_ ? -1 : std::min(row(q.bottom), rows_ - 1);
    // The items of a cell are sifted into `hits` without a branch, whose
    // outcome no predictor could guess, and then handed on.
    constexpr uint32_t kBatch = 64;
    uint32_t hits[kBatch];
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t c = c0; c <= c1; ++c) {
        const uint32_t cell = uint32_t(r) * uint32_t(columns_) + uint32_t(c);
        for (uint32_t k = cellStart_[cell], end = cellStart_[cell + 1]; k < end;) {
          uint32_t n = 0;
          for (const uint32_t stop = std::min(end, k + kBatch); k < stop; ++k) {
            const Entry& e = cellItems_[k];
            // rects16Overlap, and only in the cell of the shared part's
            // top-left pixel, so once.
            const unsigned hit = unsigned(e.index >= from) & unsigned(rect.right > e.rect.left) &
                                 unsigned(e.rect.right > rect.left) & unsigned(rect.bottom > e.rect.top) &
                                 unsigned(e.rect.bottom > rect.top) &
                                 unsigned(column(std::max(q.left, int32_t(e.rect.left))) == c) &
                                 unsigned(row(std::max(q.top, int32_t(e.rect.top))) == r);
            hits[n] = e.index;
            n += hit;
          }
          for (uint32_t m = 0; m < n; ++m) f(hits[m]);
        }
      }
    }
  }
  for (uint32_t i : wrapped_) {
    if (i >= from) f(i);
  }
}
