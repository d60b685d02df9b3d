// The test at the heart of a collision pass: which of a block of cached
// boxes meet a sprite's box. Nearly every pair of a pass is decided here, so
// the boxes lie in 16-bit arrays and are tested a block at a time by the
// library's one lane kernel (plugin/rect_lanes.h), with SSE2 or AVX2 where
// the processor has it and a plain loop that gives the same answers
// elsewhere.
#pragma once

#include <stdint.h>

#include "collide/sprite_box.h"
#include "plugin/rect_lanes.h"
#include "plugin/vector_sets.h"

constexpr uint32_t kBoxBlock = kRectLanes;  // boxes to a block: one block of the lane kernel

// live is -1 (all bits) where the entry had a bitmap and 0 where it had none,
// which meets nothing.
struct alignas(32) BoxBlock {
  int16_t left[kBoxBlock], top[kBoxBlock], right[kBoxBlock], bottom[kBoxBlock];
  int16_t live[kBoxBlock];
};

using BoxScanKind = VectorSet;

// Each tester: the lanes of a block whose boxes are live and meet the box
// (boxesMeet, far edges included), as bits (lane k = bit k), by the lane
// kernel of its instruction set.
template <class Kernel>
struct BoxLanes {
  Kernel kernel;
  explicit BoxLanes(const SpriteBox& b) : kernel(b.left, b.top, b.right, b.bottom) {}
  uint32_t meeting(const BoxBlock& b) const {
    return kernel.meeting(LaneBlock{b.left, b.top, b.right, b.bottom, b.live});
  }
};
using PlainLanes = BoxLanes<PlainRectLanes<LaneRule::Touch>>;
#if defined(__x86_64__) || defined(__i386__)
using Sse2Lanes = BoxLanes<Sse2RectLanes<LaneRule::Touch, true>>;  // blocks are aligned
using Avx2Lanes = BoxLanes<Avx2RectLanes<LaneRule::Touch, true>>;
#endif
