// Rows of a masked copy between two bitmaps of one format: each pixel
// takes the source's where its mask bit says so and keeps the
// destination's elsewhere, in one pass. The mask is a monochrome bitmap's
// rows (bit 7 of a byte first); with AVX2 its bits become byte masks 32
// bytes at a time, or at 4 bytes a pixel lane masks 8 pixels at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "raster/raster.h"

namespace kv {

struct MaskedRows {
  uint8_t* dst;
  const uint8_t* src;
  const uint8_t* dstEnd;  // past the last byte of each bitmap's pixels: what
  const uint8_t* srcEnd;  // lies before it may be read (and written back as it was)
  const uint8_t* mask;    // the mask row of the first row
  ptrdiff_t dstPitch, srcPitch, maskPitch;
  int maskBit;      // the mask bit of the first pixel in its row
  int maskStride;   // bytes in a mask row, none of which is read past
  int width, rows;  // at least 1 each
};

// A routine for the rows of a copy, by the bytes of a pixel (1 to 4) and
// whether the destination stays where the mask bit is 1 (else where it is 0);
// and at 2 and 4 bytes those where a pixel that stays keeps only the bits of
// white (loses bit 15, or its fourth byte), as an AND with white leaves it.
using MaskedFn = void (*)(const MaskedRows&);
struct MaskedTable {
  std::array<std::array<MaskedFn, 2>, 4> routines;
  std::array<std::array<MaskedFn, 2>, 2> toWhite;  // 2 bytes, 4 bytes
};

// Plain loops; with AVX2 (null where the processor lacks it).
extern const MaskedTable kPlainMasked;
extern const MaskedTable* const kWideMasked;

// The routine for a copy, chosen inline at the caller; AVX2 only with
// `vectors` Wide; `toWhite` at 2 and 4 bytes (others have no bits outside white).
inline MaskedFn maskedRoutine(int bytes, bool keepOnes, VectorUse vectors, bool toWhite) {
  const MaskedTable& table = vectors == VectorUse::Wide && kWideMasked ? *kWideMasked : kPlainMasked;
  if (toWhite && (bytes == 2 || bytes == 4)) return table.toWhite[bytes == 4][keepOnes];
  return table.routines[bytes - 1][keepOnes];
}

}  // namespace kv
