// Row kernels for conversions that a plain loop does a byte or a field at
// a time: SSSE3 or AVX2 byte shuffles between 24- and 32-bit pixels, the
// fields of 5-5-5 pixels widened to 32 bits with SSE2 or AVX2. A kernel converts the
// first pixels of a row in blocks and answers how many it did; the portable
// row routine does the rest. The two rows belong to different bitmaps.
#pragma once

#include <stdint.h>

#include "platform/blit.h"

namespace kv {

using VectorRow = int (*)(const uint8_t* src, uint8_t* dst, int n);

// Null when the processor has no SSSE3.
VectorRow vectorPackRow(Rop rop);    // 32-bit pixels onto 24-bit ones
// 24-bit pixels onto 32-bit ones, and 5-5-5 pixels onto 32-bit ones, with
// AVX2 only when `vectors` is Wide.
VectorRow vectorUnpackRow(Rop rop, VectorUse vectors);
VectorRow vectorExpandRow(Rop rop, VectorUse vectors);

}  // namespace kv
