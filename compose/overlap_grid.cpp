#include "compose/overlap_grid.h"

#include <limits.h>

#include <new>

namespace {

// 64-pixel cells first: a 32-pixel sprite then lies in one to four of them.
constexpr int kFirstShift = 6;
// At 16 one cell covers the whole 16-bit plane.
constexpr int kLastShift = 16;

}  // namespace

OverlapGrid::Span OverlapGrid::spanOf(const ControlBounds& r) {
  return {r.left, r.top, std::max<int32_t>(r.left, r.right - 1), std::max<int32_t>(r.top, r.bottom - 1)};
}

void OverlapGrid::begin(uint32_t count) noexcept {
  count_ = count;
  everything_ = false;
  entries_.clear();
  wrapped_.clear();
  columns_ = rows_ = 0;
}

void OverlapGrid::add(uint32_t i, const ControlBounds& rect) noexcept {
  if (everything_) return;
  try {
    if (inverted(rect))
      wrapped_.push_back(i);
    else
      entries_.push_back(Entry{i, rect});
  } catch (const std::bad_alloc&) {
    everything_ = true;
  }
}

void OverlapGrid::finish() noexcept {
  columns_ = rows_ = 0;
  if (everything_ || entries_.empty()) return;
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const Entry& e : entries_) {
    const Span span = spanOf(e.rect);
    minX = std::min(minX, span.left);
    minY = std::min(minY, span.top);
    maxX = std::max(maxX, span.right);
    maxY = std::max(maxY, span.bottom);
  }
  originX_ = minX;
  originY_ = minY;
  // Coarser cells until the grid is small and large rectangles do not fill
  // it with copies of themselves.
  const uint64_t n = entries_.size();
  const uint64_t maxCells = std::max<uint64_t>(1024, 4 * n);
  uint64_t cells = 0, items = 0;
  for (shift_ = kFirstShift; shift_ <= kLastShift; ++shift_) {
    columns_ = column(maxX) + 1;
    rows_ = row(maxY) + 1;
    cells = uint64_t(columns_) * uint64_t(rows_);
    if (cells > maxCells && shift_ < kLastShift) continue;
    items = 0;
    for (const Entry& e : entries_) {
      const Span span = spanOf(e.rect);
      items += uint64_t(column(span.right) - column(span.left) + 1) * uint64_t(row(span.bottom) - row(span.top) + 1);
    }
    if (items <= 8 * n + cells || shift_ == kLastShift) break;
  }
  try {
    // A counting sort: each cell's items end up in the order of entries_.
    cellStart_.assign(cells + 1, 0);
    cellItems_.resize(items);
  } catch (const std::bad_alloc&) {
    everything_ = true;
    columns_ = rows_ = 0;
    return;
  }
  auto eachCell = [this](const Entry& e, auto f) {
    const Span span = spanOf(e.rect);
    for (int32_t r = row(span.top); r <= row(span.bottom); ++r)
      for (int32_t c = column(span.left); c <= column(span.right); ++c)
        f(uint32_t(r) * uint32_t(columns_) + uint32_t(c));
  };
  for (const Entry& e : entries_) eachCell(e, [this](uint32_t cell) { ++cellStart_[cell]; });
  for (uint64_t cell = 1; cell < cells; ++cell) cellStart_[cell] += cellStart_[cell - 1];
  cellStart_[cells] = uint32_t(items);
  for (size_t k = entries_.size(); k-- > 0;)
    eachCell(entries_[k], [this, k](uint32_t cell) { cellItems_[--cellStart_[cell]] = entries_[k]; });
}
