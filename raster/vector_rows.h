// Row kernels for conversions that a plain loop does a byte, a field or a
// table entry at a time: SSSE3 or AVX2 byte shuffles between 24- and 32-bit
// pixels, the fields of 5-5-5 pixels widened to 32 bits, and 8-bit pixels
// of the engine's colour table, the 6 x 6 x 6 cube, computed from their
// index instead of looked up one by one (with SSE2 or AVX2). A kernel
// converts the first pixels of a row in blocks and answers how many it did;
// the portable row routine does the rest. The two rows belong to different
// bitmaps.
#pragma once

#include <stdint.h>

#include "raster/blit_job.h"

namespace kv {

using VectorRow = int (*)(const uint8_t* src, uint8_t* dst, int n);

// Null when `vectors` is None or the processor lacks the instructions; AVX2
// only when `vectors` is Wide.
VectorRow vectorPackRow(Rop rop, VectorUse vectors);    // 32-bit pixels onto 24-bit ones
VectorRow vectorUnpackRow(Rop rop, VectorUse vectors);  // 24-bit pixels onto 32-bit ones
VectorRow vectorExpandRow(Rop rop, VectorUse vectors);  // 5-5-5 pixels onto 32-bit ones
// 8-bit pixels onto 32-bit ones, for a source whose table is the cube
// (Raster::cubeColors).
VectorRow vectorCubeRow(Rop rop, VectorUse vectors);

}  // namespace kv
