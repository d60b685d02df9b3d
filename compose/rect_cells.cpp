#include "compose/rect_cells.h"

#include <algorithm>
#include <new>

#include "compose/rect16.h"

namespace {

// 32-pixel cells first (a 32-pixel sprite lies in one to four of them),
// coarser ones while the area would need more cells than this.
constexpr int kFirstShift = 5;
constexpr uint64_t kMaxCells = 16384;

}  // namespace

void RectCells::begin(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
  rects_.clear();
  wrapped_.clear();
  items_.clear();
  failed_ = lost_ = false;
  originX_ = left;
  originY_ = top;
  columns_ = rows_ = 0;
  if (right < left || bottom < top) return;  // nothing will lie in a cell
  for (shift_ = kFirstShift;; ++shift_) {
    columns_ = ((right - left) >> shift_) + 1;
    rows_ = ((bottom - top) >> shift_) + 1;
    if (uint64_t(columns_) * uint64_t(rows_) <= kMaxCells) break;
  }
  try {
    heads_.assign(size_t(columns_) * size_t(rows_), -1);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    columns_ = rows_ = 0;
  }
}

void RectCells::add(const ControlBounds& r) noexcept {
  if (lost_) return;
  try {
    const uint32_t index = uint32_t(rects_.size());
    rects_.push_back(r);
    if (inverted(r)) {
      wrapped_.push_back(index);
      return;
    }
    const Span s = span(r);
    const bool inArea = s.left >= originX_ && s.top >= originY_ && ((s.right - originX_) >> shift_) < columns_ &&
                        ((s.bottom - originY_) >> shift_) < rows_;
    if (!inArea) {  // outside the area begin() was told of: tested by every query
      wrapped_.push_back(index);
      return;
    }
    int32_t c0, r0, c1, r1;
    if (failed_ || !cellsOf(r, c0, r0, c1, r1)) return;
    for (int32_t row = r0; row <= r1; ++row)
      for (int32_t c = c0; c <= c1; ++c) {
        int32_t& head = heads_[size_t(row) * size_t(columns_) + size_t(c)];
        items_.push_back(Item{r, head});
        head = int32_t(items_.size() - 1);
      }
  } catch (const std::bad_alloc&) {
    lost_ = true;
  }
}

bool RectCells::meetsAny(const ControlBounds& r) const noexcept {
  if (failed_ || inverted(r)) {
    for (const ControlBounds& other : rects_)
      if (rects16Overlap(r, other)) return true;
    return false;
  }
  for (uint32_t i : wrapped_)
    if (rects16Overlap(r, rects_[i])) return true;
  return meetsInCells(r);
}
