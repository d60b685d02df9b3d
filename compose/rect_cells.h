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
#pragma once

#include <stdint.h>

#include <vector>

#include "plugin/host_abi.h"

class RectCells {
 public:
  // Starts an empty set whose rectangles will lie within the pixels
  // left..right, top..bottom (both ends included; see span()).
  void begin(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
  void add(const ControlBounds& r) noexcept;
  bool meets(const ControlBounds& r) const noexcept;
  bool complete() const { return !lost_; }

  // The pixels of a rectangle for the cells, both ends included; one of no
  // width or height keeps the column or row at its near edge, which another
  // rectangle can still overlap.
  struct Span {
    int32_t left, top, right, bottom;
  };
  static bool inverted(const ControlBounds& r) { return r.right < r.left || r.bottom < r.top; }
  static Span span(const ControlBounds& r);

 private:
  struct Item {
    ControlBounds rect;
    int32_t next;  // the cell's next item, or -1
  };
  bool cellsOf(const ControlBounds& r, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const;

  int32_t originX_ = 0, originY_ = 0, columns_ = 0, rows_ = 0;
  int shift_ = 5;
  bool failed_ = false;  // no cells: every query looks at every rectangle
  bool lost_ = false;    // a rectangle could not be kept
  std::vector<ControlBounds> rects_;
  std::vector<uint32_t> wrapped_;  // the ones in no cell
  std::vector<int32_t> heads_;     // per cell, its last item, or -1
  std::vector<Item> items_;
};
