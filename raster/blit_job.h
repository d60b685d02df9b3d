// Inside a copy between two rasters: one that has been clipped, with the
// values its conversion needs, run either by the row routines or by the
// per-pixel reference path.
#pragma once

#include <stdint.h>

#include "raster/raster.h"

namespace kv {

enum class Rop : uint8_t { Copy, And, Paint, NotCopy };
constexpr int kRops = 4;

// What a row routine needs besides the two rows.
struct RowContext {
  bool backward = false;                // one row of one bitmap onto itself, moving right
  uint32_t monoZero = 0;                // monochrome source: the text colour as a destination pixel
  uint32_t monoOne = 0;                 // ... and the background colour
  uint32_t srcBackground = 0;           // onto monochrome: the source DC's background as a source pixel
  const uint8_t* nearest = nullptr;     // onto 8 bits: nearest entry by 5-5-5 value
  const uint32_t* srcColors = nullptr;  // from 8 bits: the source's colours, 0x00RRGGBB
  const uint8_t* indexMap = nullptr;    // 8 bits onto 8 bits, two tables: source index to destination index
  uint8_t* scratch = nullptr;           // onto monochrome: one row of bits, aligned to the destination
};

// A clipped rectangle copy; every pixel it names lies inside both bitmaps.
struct BlitJob {
  const Raster* src = nullptr;
  const Raster* dst = nullptr;
  int sx = 0, sy = 0, dx = 0, dy = 0, width = 0, height = 0;
  Rop rop = Rop::Copy;
  bool sameTable = false;  // both at 8 bits with one colour table
  VectorUse vectors = VectorUse::Wide;
  RowContext ctx;
  uint8_t indexMap[256];  // what ctx.indexMap points to, filled only when it is needed
};

template <Rop R>
inline uint32_t combine(uint32_t d, uint32_t s) {
  if constexpr (R == Rop::Copy) {
    (void)d;
    return s;
  } else if constexpr (R == Rop::And) {
    return d & s;
  } else if constexpr (R == Rop::Paint) {
    return d | s;
  } else {
    (void)d;
    return ~s;
  }
}

void blitRows(const BlitJob& job);
// False when it cannot have the memory for its copy of the source.
bool blitReference(const BlitJob& job);

}  // namespace kv
