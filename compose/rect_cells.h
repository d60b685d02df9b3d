// A set of 16-bit rectangles (rect16) that answers whether a rectangle
// overlaps any of them (rects16Overlap), with cells over the area where the
// set's rectangles lie, so that a query looks only at the rectangles that
// share a cell with it. The composition's overlap walks ask it once per
// sprite: which sprites an erasure wipes, which ones a redraw covers.
//
// A rectangle whose far edge wrapped past the end of the 16-bit plane, or
// that lies outside the area given to begin(), is in no cell: it is tested
// against every query; a wrapped query is tested against every rectangle.
// When memory is short for the cells every query tests every rectangle;
// with no room for the rectangles either, the set is incomplete and its
// answers mean nothing: the caller asks complete() and walks its sprites
// itself.
//
// A set of a few rectangles keeps them in one block of 32 lanes instead,
// tested against a query at once without a branch (plugin/rect_lanes.h),
// and makes cells only when it grows past them.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "plugin/host_abi.h"
#include "plugin/vector_sets.h"

class RectCells {
 public:
  // Starts an empty set whose rectangles will lie within the pixels
  // left..right, top..bottom (both ends included; see span()).
  void begin(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
  // Rectangles wait until the first query that follows: a composition that
  // never asks does not pay for placing them.
  void add(const ControlBounds& r) noexcept;
  bool meets(const ControlBounds& r) noexcept {
    if (fewCount_ <= kFew) return meetsFew(r);
    if (!waiting_.empty()) placeWaiting();
    if (failed_ || inverted(r) || !wrapped_.empty()) return meetsAny(r);
    return meetsInCells(r);
  }
  bool complete() noexcept {
    if (fewCount_ <= kFew) return !lost_;
    if (!waiting_.empty()) placeWaiting();
    return !lost_;
  }
  // How the few rectangles are tested: with the best vectors the processor
  // has unless a test chooses (each gives the same answers).
  void setScan(VectorSet scan) noexcept { scan_ = scan; }
  // Makes every set lose its rectangles once it holds more than `past`, as
  // when memory is short, so that the tests can run the callers' own walks.
  static void failPlacing(bool fail, uint32_t past = 0) {
    failPlacing_ = fail;
    failPast_ = past;
  }

  // The pixels of a rectangle for the cells, both ends included; one of no
  // width or height keeps the column or row at its near edge, which another
  // rectangle can still overlap.
  struct Span {
    int32_t left, top, right, bottom;
  };
  static bool inverted(const ControlBounds& r) { return r.right < r.left || r.bottom < r.top; }
  static Span span(const ControlBounds& r) {
    return {r.left, r.top, std::max<int32_t>(r.left, r.right - 1), std::max<int32_t>(r.top, r.bottom - 1)};
  }

 private:
  // One block of the lane kernel (plugin/rect_lanes.h).
  static constexpr uint32_t kLanes = 32, kFew = kLanes;
  // Rectangles in lanes; a lane not in use holds one that meets nothing.
  struct Lanes {
    int16_t left[kLanes], top[kLanes], right[kLanes], bottom[kLanes];
  };
  bool meetsFew(const ControlBounds& r) const noexcept;
  struct Item {
    ControlBounds rect;
    int32_t next;  // the cell's next item, or -1
  };
  bool cellsOf(const ControlBounds& r, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const {
    const Span s = span(r);
    c0 = std::max((s.left - originX_) >> shift_, 0);
    r0 = std::max((s.top - originY_) >> shift_, 0);
    c1 = s.right < originX_ ? -1 : std::min((s.right - originX_) >> shift_, columns_ - 1);
    r1 = s.bottom < originY_ ? -1 : std::min((s.bottom - originY_) >> shift_, rows_ - 1);
    return c0 <= c1 && r0 <= r1;
  }
  // The cells' rectangles only: for a query that is not inverted, with the
  // cells made and no rectangle outside them.
  bool meetsInCells(const ControlBounds& r) const noexcept {
    int32_t c0, r0, c1, r1;
    if (!cellsOf(r, c0, r0, c1, r1)) return false;
    for (int32_t row = r0; row <= r1; ++row) {
      const int32_t* heads = heads_.data() + size_t(row) * size_t(columns_);
      for (int32_t c = c0; c <= c1; ++c)
        for (int32_t k = heads[c]; k >= 0;) {
          const Item& item = items_[size_t(k)];
          // One branch for the four tests: which of them fails is anyone's guess.
          if ((item.rect.right > r.left) & (r.right > item.rect.left) & (item.rect.bottom > r.top) &
              (r.bottom > item.rect.top))
            return true;
          k = item.next;
        }
    }
    return false;
  }
  bool meetsAny(const ControlBounds& r) const noexcept;
  void addToCells(const ControlBounds& r) noexcept;
  void place(const ControlBounds& r) noexcept;
  void placeWaiting() noexcept;

  static inline bool failPlacing_ = false;
  static inline uint32_t failPast_ = 0;
  VectorSet scan_ = bestVectorSet();
  uint32_t added_ = 0;  // since begin()
  Lanes few_[kFew / kLanes];
  uint32_t fewCount_ = 0;  // rectangles in few_; past kFew, they are in the cells
  int32_t originX_ = 0, originY_ = 0, columns_ = 0, rows_ = 0;
  int shift_ = 5;
  bool failed_ = false;                 // no cells: the rectangles are kept in rects_
  bool lost_ = false;                   // a rectangle could not be kept
  std::vector<ControlBounds> waiting_;  // added, not placed yet
  std::vector<ControlBounds> rects_;
  std::vector<ControlBounds> wrapped_;  // the ones in no cell
  std::vector<int32_t> heads_;          // per cell, its last item, or -1
  std::vector<Item> items_;             // the first itemCount_ in use
  size_t itemCount_ = 0;
};
