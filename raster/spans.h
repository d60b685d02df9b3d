// Rows of one length between two bitmaps of one format (not monochrome):
// the raster operation over their bytes in vector pieces that never
// overlap (an overlapping store costs more than several small ones), the
// whole pieces unrolled for the lengths of a sprite's rows, with AVX2 where
// the processor has it; long rows of a plain copy by the C library. The
// routine is chosen inline, at the caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "raster/blit_job.h"

namespace kv {

// Runs the raster operation over `rows` rows (at least 1) of `len` bytes
// (at least 1), the rows of the destination and of the source each one
// pitch below the one before. Answers 1 (TRUE, BitBlt's answer), so that its
// call of the routine can be its last.
using SpanFn = int (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows);

// Routines for rows of whole pieces of 1 << Shift bytes (with the rest in
// smaller ones): entry [raster operation][a rest after the whole pieces]
// [number of whole pieces, the last entry for any number].
struct SpanTable {
  static constexpr size_t kEntries = 10;
  std::array<std::array<std::array<SpanFn, kEntries>, 2>, kRops> routines;

  template <unsigned Shift>
  SpanFn pick(Rop rop, size_t len) const {
    const size_t pieces = len >> Shift;
    const bool rest = (len & ((size_t{1} << Shift) - 1)) != 0;
    return routines[static_cast<int>(rop)][rest][pieces < kEntries - 1 ? pieces : kEntries - 1];
  }
};

// In pieces of 16 bytes; in pieces of 32 with AVX2 (null where the
// processor lacks it).
extern const SpanTable kNarrowSpans;
extern const SpanTable* const kWideSpans;

int copyLongRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows);
constexpr size_t kLongRow = 256;

// The routine for rows of `len` bytes, with AVX2 only when `vectors` is
// Wide (and the processor has it).
inline SpanFn spanRoutine(Rop rop, size_t len, VectorUse vectors) {
  if (rop == Rop::Copy && len > kLongRow) return copyLongRows;
  if (vectors == VectorUse::Wide && kWideSpans) return kWideSpans->pick<5>(rop, len);
  return kNarrowSpans.pick<4>(rop, len);
}

}  // namespace kv
