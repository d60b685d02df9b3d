// A rectangle copy between two rasters with GDI's rules: clipped to both
// (and to a mask), converted between formats, overlap-safe within one
// raster, with a raster operation; and the masked copy that keeps the
// destination where a monochrome mask says so. What BitBlt and MaskBlt do
// once they have found the bitmaps in their device contexts.
#pragma once

#include <stdint.h>

#include "raster/blit_job.h"
#include "raster/raster.h"

namespace kv {

// How the copies run: per pixel (the reference the row routines are tested
// against), or by the row routines with the vector instructions allowed.
struct CopyPaths {
  bool rows = true;
  VectorUse vectors = VectorUse::Wide;  // None whenever rows is off
};

// A copy's rectangle once clipped: the source's, the destination's and the
// mask's top-left pixels and the size.
struct Area {
  int sx, sy, dx, dy, width, height, mx, my;
};

// Clips the rectangle of width x height at (x, y) of `d` from (sx, sy) of
// `s` to both rasters, and to the mask at (mx, my) when there is one;
// false when nothing is left.
bool clipArea(Area& a, const Raster& s, const Raster& d, int x, int y, int width, int height, int sx, int sy,
              const Raster* m = nullptr, int mx = 0, int my = 0);

// The colours of the two device contexts a copy converts by, as pixel
// values: a monochrome source's 0 and 1 (the destination's text and
// background colours) and, onto monochrome, the source pixel that gives 1
// (the source's background colour).
struct CopyColors {
  uint32_t monoZero = 0;
  uint32_t monoOne = 0;
  uint32_t srcBackground = 0;
};

// The same for a copy from or onto monochrome.
CopyColors freshMonoColors(const Raster& s, const Raster& d);

// The colours of fresh memory DCs (text black, background white) for a copy
// from `s` to `d`; at 8 bits the rasters' lookups must be there. Inline: a
// copy between colour rasters, most of the library's, needs none.
inline CopyColors freshColors(const Raster& s, const Raster& d) {
  if (s.format != PixelFormat::Mono && d.format != PixelFormat::Mono) return CopyColors{};
  return freshMonoColors(s, d);
}

// Whether a copy is of the bytes as they are: two rasters of one format,
// not monochrome, at 8 bits with one table; never within one raster.
bool bytesAsTheyAre(const Raster& s, const Raster& d, VectorUse vectors);

// The lookups a copy from `s` to `d` needs that are missing (the rasters'
// `match`): true when none is.
bool haveLookups(const Raster& s, const Raster& d);

// Runs a clipped copy (every pixel of `a` inside both rasters, the lookups
// there); false when memory is short.
bool copyArea(const Raster& s, const Raster& d, const Area& a, Rop rop, const CopyColors& colors, CopyPaths paths);

// A clipped masked copy: where the mask bit is 1 the destination stays when
// `keepOnes` (else where it is 0), elsewhere it takes the source's pixel as
// a plain copy would give it; with `toWhite`, onto 16 or 32 bits, what stays
// keeps only the bits of white (bit 15 and the fourth byte clear), as an AND
// with white leaves it. False when memory is short.
bool copyMaskedArea(const Raster& s, const Raster& d, const Raster& m, const Area& a, bool keepOnes,
                    const CopyColors& colors, CopyPaths paths, bool toWhite = false);

// The same copy between two rasters of one format without a DC's colours
// (the pixels as they are), all inside them; the vectors allowed or not.
void copyMaskedSameFormat(const Raster& s, const Raster& d, const Raster& m, const Area& a, bool keepOnes,
                          VectorUse vectors, bool toWhite = false);

}  // namespace kv
