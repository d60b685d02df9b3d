// Row kernels with SSSE3 byte shuffles for the conversions between 24- and
// 32-bit pixels, where a plain loop moves one byte at a time. A kernel
// converts the first pixels of a row in blocks of 16 and answers how many it
// did; the portable row routine does the rest. The two rows belong to
// different bitmaps.
#pragma once

#include <stdint.h>

#include "platform/blit.h"

namespace kv {

using VectorRow = int (*)(const uint8_t* src, uint8_t* dst, int n);

// Null when the processor has no SSSE3.
VectorRow vectorPackRow(Rop rop);    // 32-bit pixels onto 24-bit ones
VectorRow vectorUnpackRow(Rop rop);  // 24-bit pixels onto 32-bit ones

}  // namespace kv
