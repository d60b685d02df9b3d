#include "compose/damage_cells.h"

#include <string.h>

#include <algorithm>
#include <new>

bool DamageCells::begin(int32_t width, int32_t height) noexcept {
  waiting_.clear();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + (1 << kShift) - 1) >> kShift;
  rows_ = (height_ + (1 << kShift) - 1) >> kShift;
  try {
    cells_.assign(size_t(columns_) * size_t(rows_), 0);
  } catch (const std::bad_alloc&) {
    columns_ = rows_ = 0;
    return false;
  }
  return true;
}

bool DamageCells::spanOf(const Rect& r, Span& s) const noexcept {
  const int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(r.x + r.width, width_), bottom = std::min<int64_t>(r.y + r.height, height_);
  if (left >= right || top >= bottom) return false;
  s = {int32_t(left >> kShift), int32_t(top >> kShift), int32_t((right - 1) >> kShift), int32_t((bottom - 1) >> kShift)};
  return true;
}

void DamageCells::add(const Rect& r) noexcept {
  try {
    waiting_.push_back(r);
  } catch (const std::bad_alloc&) {
    mark(r);
  }
}

void DamageCells::mark(const Rect& r) noexcept {
  Span s;
  if (!spanOf(r, s)) return;
  for (int32_t r = s.r0; r <= s.r1; ++r) memset(&cells_[size_t(r) * size_t(columns_) + size_t(s.c0)], 1, size_t(s.c1 - s.c0 + 1));
}

bool DamageCells::within(Rect& r) noexcept {
  for (const Rect& w : waiting_) mark(w);
  waiting_.clear();
  Span s;
  if (!spanOf(r, s)) return false;
  int32_t c0 = INT32_MAX, c1 = -1, r0 = INT32_MAX, r1 = -1;
  for (int32_t r = s.r0; r <= s.r1; ++r) {
    const uint8_t* row = &cells_[size_t(r) * size_t(columns_)];
    for (int32_t c = s.c0; c <= s.c1; ++c) {
      if (!row[c]) continue;
      c0 = std::min(c0, c);
      c1 = std::max(c1, c);
      r0 = std::min(r0, r);
      r1 = r;
    }
  }
  if (c1 < 0) return false;
  const int64_t left = std::max<int64_t>({r.x, int64_t(c0) << kShift, 0});
  const int64_t top = std::max<int64_t>({r.y, int64_t(r0) << kShift, 0});
  const int64_t right = std::min<int64_t>({r.x + r.width, int64_t(c1 + 1) << kShift, width_});
  const int64_t bottom = std::min<int64_t>({r.y + r.height, int64_t(r1 + 1) << kShift, height_});
  r = {left, top, right - left, bottom - top};
  return true;
}
