// The rectangle of the overlap tests: four signed 16-bit values in the
// layout of ControlBounds, bottom and right lying just outside, each the low
// 16 bits of the 32-bit position or sum.
#pragma once

#include <stdint.h>

#include "compose/plane.h"
#include "plugin/host_abi.h"
#include "plugin/wrap.h"

inline ControlBounds rect16(int32_t x, int32_t y, int32_t width, int32_t height) {
  return ControlBounds{lo16(y), lo16(x), add16(y, height), add16(x, width)};
}

// The rectangle of a world rectangle in a surface's plane (plane.h).
inline ControlBounds rect16(const Plane& plane, int32_t x, int32_t y, int32_t width, int32_t height) {
  return rect16(sub32(x, plane.x), sub32(y, plane.y), width, height);
}

// Rectangles that only touch do not overlap. Symmetric.
inline bool rects16Overlap(const ControlBounds& a, const ControlBounds& b) {
  return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}
