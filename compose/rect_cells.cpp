/*
 * Collects rectangles and answers overlap queries from whichever store fits the size of the set.
 * The first 32 fill a block of lanes; one more moves them all to a waiting list, which a query
 * places into cells, each cell heading a linked list through one shared item array. Rectangles
 * that fit no cell are kept apart. begin() comes first for each set, since it fixes the origin and
 * cell size that placing and queries share.
 */
#include "compose/rect_cells.h"

#include <algorithm>
#include <new>

#include "compose/rect16.h"
#include "plugin/rect_lanes.h"

namespace {

// 64-pixel cells first (a 32-pixel sprite lies in one to four of them),
// coarser ones while the area would need more cells than this.
constexpr int kFirstShift = 6;
constexpr uint64_t kMaxCells = 16384;

}  // namespace

void RectCells::begin(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
  waiting_.clear();
  rects_.clear();
  wrapped_.clear();
  itemCount_ = 0;
  fewCount_ = added_ = 0;
  failed_ = lost_ = false;
  originX_ = left;
  originY_ = top;
  columns_ = rows_ = 0;
  if (right < left || bottom < top) return;  // nothing will lie in a cell
  // An area of 16384 by 16384 pixels would take 256 by 256 cells at shift 6, which is too many, so
  // the loop settles on shift 7 with 128 by 128, exactly the limit.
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

namespace {

// The few rectangles by the lane kernel of each instruction set: each gives
// the same answer.
bool fewPlain(const ControlBounds& r, const LaneBlock& b) {
  return PlainRectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom).meeting(b) != 0;
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("sse2"), flatten)) bool fewSse2(const ControlBounds& r, const LaneBlock& b) {
  return Sse2RectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom).meeting(b) != 0;
}
__attribute__((target("avx2"), flatten)) bool fewAvx2(const ControlBounds& r, const LaneBlock& b) {
  return Avx2RectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom).meeting(b) != 0;
}
#endif

}  // namespace

bool RectCells::meetsFew(const ControlBounds& r) const noexcept {
  // begin() leaves the last set's lanes as they were, so an empty set must stop here or the query
  // would be tested against them.
  if (fewCount_ == 0) return false;
  const Lanes& lanes = few_[0];
  const LaneBlock b{lanes.left, lanes.top, lanes.right, lanes.bottom, nullptr};
#if defined(__x86_64__) || defined(__i386__)
  if (scan_ == VectorSet::Avx2) return fewAvx2(r, b);
  if (scan_ == VectorSet::Sse2) return fewSse2(r, b);
#endif
  return fewPlain(r, b);
}

void RectCells::add(const ControlBounds& r) noexcept {
  if (failPlacing_ && ++added_ > failPast_) lost_ = true;
  if (fewCount_ < kFew) {
    Lanes& b = few_[fewCount_ / kLanes];
    const uint32_t k = fewCount_++ % kLanes;
    // The kernel tests all 32 lanes whatever the count, so the first rectangle fills the block
    // with ones whose left is the largest value and right the smallest, which no strict compare
    // can meet.
    if (k == 0) {
      for (uint32_t j = 0; j < kLanes; ++j) b.left[j] = b.top[j] = INT16_MAX, b.right[j] = b.bottom[j] = INT16_MIN;
    }
    b.left[k] = r.left, b.top[k] = r.top, b.right[k] = r.right, b.bottom[k] = r.bottom;
    return;
  }
  if (fewCount_ == kFew) {
    // Grown past the lanes: every rectangle goes into the cells.
    ++fewCount_;
    // The count now stays at 33, which sends queries to the cells and keeps this move from running
    // twice.
    for (const Lanes& b : few_)
      for (uint32_t k = 0; k < kLanes; ++k) addToCells(ControlBounds{b.top[k], b.left[k], b.bottom[k], b.right[k]});
  }
  addToCells(r);
}

void RectCells::addToCells(const ControlBounds& r) noexcept {
  try {
    waiting_.push_back(r);
  } catch (const std::bad_alloc&) {
    placeWaiting();
    place(r);
  }
}

void RectCells::placeWaiting() noexcept {
  for (const ControlBounds& r : waiting_) place(r);
  waiting_.clear();
}

void RectCells::place(const ControlBounds& r) noexcept {
  if (lost_) return;
  try {
    if (failed_) {
      rects_.push_back(r);
      return;
    }
    const Span s = span(r);
    const bool inArea = !inverted(r) && s.left >= originX_ && s.top >= originY_ &&
                        ((s.right - originX_) >> shift_) < columns_ && ((s.bottom - originY_) >> shift_) < rows_;
    if (!inArea) {  // wrapped, or outside the area begin() was told of: tested by every query
      wrapped_.push_back(r);
      return;
    }
    const int32_t c0 = (s.left - originX_) >> shift_, c1 = (s.right - originX_) >> shift_;
    const int32_t r0 = (s.top - originY_) >> shift_, r1 = (s.bottom - originY_) >> shift_;
    const size_t more = size_t(c1 - c0 + 1) * size_t(r1 - r0 + 1);
    // Room is made before any link is written, so a failed resize leaves the lists whole. The
    // pointer is taken afterwards because growing may move the array.
    if (itemCount_ + more > items_.size()) items_.resize(std::max(2 * items_.size(), itemCount_ + more));
    Item* items = items_.data();
    int32_t next = int32_t(itemCount_);
    for (int32_t row = r0; row <= r1; ++row) {
      int32_t* heads = heads_.data() + size_t(row) * size_t(columns_);
      for (int32_t c = c0; c <= c1; ++c) {
        // Each item goes to the front of its cell's list. With origin 0 and shift 6, a rectangle
        // from x 60 to 70 spans pixels 60..69 and is linked into columns 0 and 1.
        items[next] = Item{r, heads[c]};
        heads[c] = next++;
      }
    }
    itemCount_ = size_t(next);
  } catch (const std::bad_alloc&) {
    lost_ = true;
  }
}

bool RectCells::meetsAny(const ControlBounds& r) const noexcept {
  for (const ControlBounds& other : rects_)
    if (rects16Overlap(r, other)) return true;
  for (const ControlBounds& other : wrapped_)
    if (rects16Overlap(r, other)) return true;
  if (failed_) return false;
  // An inverted query has no usable span of cells, so it runs through the item array, testing a
  // rectangle once for each cell it lies in.
  if (inverted(r)) {
    for (size_t k = 0; k < itemCount_; ++k)
      if (rects16Overlap(r, items_[k].rect)) return true;
    return false;
  }
  return meetsInCells(r);
}
