// Rows of a masked copy between two bitmaps of one format: each pixel
// takes the source's where its mask bit says so and keeps the
// destination's elsewhere, in one pass. The mask is a monochrome bitmap's
// rows (bit 7 of a byte first); with AVX2 its bits become byte masks 32
// bytes at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/gdi.h"

namespace kv {

struct MaskedRows {
  uint8_t* dst;
  const uint8_t* src;
  const uint8_t* dstEnd;  // past the last byte of each bitmap's pixels: what
  const uint8_t* srcEnd;  // lies before it may be read (and written back as it was)
  const uint8_t* mask;  // the mask row of the first row
  ptrdiff_t dstPitch, srcPitch, maskPitch;
  int maskBit;     // the mask bit of the first pixel in its row
  int maskStride;  // bytes in a mask row, none of which is read past
  int width, rows;
  int bytes;       // per pixel: 1 to 4
  bool keepOnes;   // the destination stays where the mask bit is 1 (else where it is 0)
};

// Runs the copy; the vector instructions only with `vectors` Wide and a
// processor that has AVX2.
void copyMaskedRows(const MaskedRows& job, VectorUse vectors);

}  // namespace kv
