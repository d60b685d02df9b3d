// Rows of one length between two bitmaps of one format (not monochrome):
// the raster operation over their bytes in vector pieces that never
// overlap (an overlapping store costs more than several small ones), the
// whole pieces unrolled for the lengths of a sprite's rows, with AVX2 where
// the processor has it; long rows of a plain copy by the C library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/blit.h"

namespace kv {

struct SpanRows {
  uint8_t* dst = nullptr;
  const uint8_t* src = nullptr;
  ptrdiff_t dstPitch = 0, srcPitch = 0;
  size_t len = 0;  // bytes a row, at least 1
  int rows = 0;    // at least 1
};

// The raster operation over the rows, with AVX2 only when `vectors` is Wide
// (and the processor has it).
void copySpans(const SpanRows& rows, Rop rop, VectorUse vectors);

}  // namespace kv
