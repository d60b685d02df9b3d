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

// Runs the raster operation over `rows` rows (at least 1) of `len` bytes
// (at least 1), the rows of the destination and of the source each one
// pitch below the one before.
using SpanFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len,
                        int rows);

// The routine for rows of `len` bytes, with AVX2 only when `vectors` is
// Wide (and the processor has it).
SpanFn spanRoutine(Rop rop, size_t len, VectorUse vectors);

}  // namespace kv
