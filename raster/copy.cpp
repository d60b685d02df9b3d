// The copy between two rasters: a copy of bytes as they are goes straight
// to the span routines; any other gets what its conversion needs and goes
// to the row routines (or to the per-pixel reference when they are off).
#include "raster/copy.h"

#include <stddef.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "raster/colors.h"
#include "raster/masked.h"
#include "raster/palette_match.h"
#include "raster/pixel_rules.h"
#include "raster/spans.h"

namespace kv {

// Works in offsets from the requested top-left corner: the largest skip and the smallest end over
// all rasters leave the part that lies in each. With x = -3, sx = 2, width 10, a source 8 wide and
// a destination 100 wide, the skip is 3 and the end min(10, 103, 6) = 6, so dx = 0, sx = 5 and
// width = 3. `a` is left untouched when the result is false.
bool clipArea(Area& a, const Raster& s, const Raster& d, int x, int y, int width, int height, int sx, int sy,
              const Raster* m, int mx, int my) {
  if (width <= 0 || height <= 0) return false;
  // Without a mask these limits are 0 and the full size, which tighten nothing. The sums are in 64
  // bits because negating or subtracting extreme positions would overflow an int.
  const int64_t maskSkipX = m ? -int64_t{mx} : 0, maskSkipY = m ? -int64_t{my} : 0;
  const int64_t maskEndX = m ? int64_t{m->width} - mx : width, maskEndY = m ? int64_t{m->height} - my : height;
  const int64_t skipX = std::max({int64_t{0}, -int64_t{x}, -int64_t{sx}, maskSkipX});
  const int64_t skipY = std::max({int64_t{0}, -int64_t{y}, -int64_t{sy}, maskSkipY});
  const int64_t endX = std::min({int64_t{width}, int64_t{d.width} - x, int64_t{s.width} - sx, maskEndX});
  const int64_t endY = std::min({int64_t{height}, int64_t{d.height} - y, int64_t{s.height} - sy, maskEndY});
  if (endX <= skipX || endY <= skipY) return false;
  a.dx = static_cast<int>(x + skipX);
  a.dy = static_cast<int>(y + skipY);
  a.sx = static_cast<int>(sx + skipX);
  a.sy = static_cast<int>(sy + skipY);
  a.mx = static_cast<int>(mx + skipX);
  a.my = static_cast<int>(my + skipY);
  a.width = static_cast<int>(endX - skipX);
  a.height = static_cast<int>(endY - skipY);
  return true;
}

CopyColors freshMonoColors(const Raster& s, const Raster& d) {
  CopyColors c;
  const bool srcMono = s.format == PixelFormat::Mono, dstMono = d.format == PixelFormat::Mono;
  if (srcMono && !dstMono) {
    c.monoZero = colorToPixel(0, d);
    c.monoOne = colorToPixel(0x00FFFFFFu, d);
  }
  // This goes through the source's lookup when the source is at 8 bits, which is why haveLookups
  // asks for it onto monochrome.
  if (dstMono && !srcMono) c.srcBackground = colorToPixel(0x00FFFFFFu, s);
  return c;
}

bool bytesAsTheyAre(const Raster& s, const Raster& d, VectorUse vectors) {
  // An equal row0 is taken to mean one raster, whose areas may overlap; such copies are left to
  // the paths that handle direction.
  if (s.row0 == d.row0 || s.format != d.format || s.format == PixelFormat::Mono || vectors == VectorUse::None)
    return false;
  // Equal lookups stand for equal tables, but two null ones prove nothing, so a null never counts
  // as a match.
  return s.format != PixelFormat::Index8 || (s.match && s.match == d.match);
}

bool haveLookups(const Raster& s, const Raster& d) {
  if (d.format == PixelFormat::Index8 && !d.match) return false;
  const bool needSource = d.format == PixelFormat::Index8 || d.format == PixelFormat::Mono;
  // From 8 bits onto 16, 24 or 32 bits the source's colour values are enough, so its lookup may be
  // missing.
  return s.format != PixelFormat::Index8 || !needSource || s.match;
}

namespace {

// Fills the conversion values of the job (whose lookups are there); false
// when memory is short.
bool prepare(BlitJob& job, const CopyColors& colors, bool rows) {
  const Raster& s = *job.src;
  const Raster& d = *job.dst;
  RowContext& c = job.ctx;
  // Moving right within a row, say from 2 to 5, a forward pass would overwrite pixel 5 before
  // reading it as a source.
  c.backward = s.row0 == d.row0 && job.dy == job.sy && job.dx > job.sx;
  c.monoZero = colors.monoZero;
  c.monoOne = colors.monoOne;
  c.srcBackground = colors.srcBackground;
  // A monochrome source needs no nearest entry: its two colours arrive as destination pixels
  // already.
  if (d.format == PixelFormat::Index8 && s.format != PixelFormat::Mono) c.nearest = d.match->nearest.data();
  if (s.format == PixelFormat::Index8) c.srcColors = s.colorValues;
  if (s.format == PixelFormat::Index8 && d.format == PixelFormat::Index8) {
    job.sameTable = s.match == d.match;
    // The row routines copy the bytes of one table as they are.
    if (!job.sameTable || !rows) {
      for (int i = 0; i < 256; ++i) {
        // With one table the map is the identity, filled for the reference path; otherwise each
        // source colour is reduced to 5-5-5 and looked up among the destination's entries.
        job.indexMap[i] = job.sameTable ? static_cast<uint8_t>(i) : c.nearest[rgbTo555(s.colorValues[i])];
      }
      c.indexMap = job.indexMap;
    }
  }
  if (d.format == PixelFormat::Mono) {
    static std::vector<uint8_t> scratch;
    // The bits lie as in the destination, so a partial byte can occur at both ends: 10 pixels from
    // bit 7 touch 3 bytes, and 10 / 8 + 2 = 3.
    const size_t bytes = static_cast<size_t>(job.width) / 8 + 2;
    try {
      // The buffer is kept between calls and only grows; a later, wider copy may move it, so the
      // pointer is fetched afresh for each job.
      if (scratch.size() < bytes) scratch.resize(bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    c.scratch = scratch.data();
  }
  return true;
}

struct FreeBytes {
  void operator()(uint8_t* p) const { free(p); }
};

}  // namespace

bool copyArea(const Raster& s, const Raster& d, const Area& a, Rop rop, const CopyColors& colors, CopyPaths paths) {
  if (paths.rows && bytesAsTheyAre(s, d, paths.vectors)) {
    const size_t bytes = static_cast<unsigned>(s.bitsPerPixel) / 8;
    // Lengths and offsets are in bytes from here on: 10 pixels at 24 bits make 30.
    const size_t len = static_cast<size_t>(a.width) * bytes;
    uint8_t* to = d.row(a.dy) + static_cast<size_t>(a.dx) * bytes;
    const uint8_t* from = s.row(a.sy) + static_cast<size_t>(a.sx) * bytes;
    spanRoutine(rop, len, paths.vectors)(to, from, d.pitch, s.pitch, len, a.height);
    return true;
  }
  // Once prepared, the job can point into itself (ctx.indexMap to its own indexMap), so it is
  // handed on by reference; a copy would still point at the original.
  BlitJob job;
  job.src = &s;
  job.dst = &d;
  job.sx = a.sx;
  job.sy = a.sy;
  job.dx = a.dx;
  job.dy = a.dy;
  job.width = a.width;
  job.height = a.height;
  job.rop = rop;
  if (!prepare(job, colors, paths.rows)) return false;
  if (!paths.rows) return blitReference(job);
  job.vectors = paths.vectors;
  blitRows(job);
  return true;
}

void copyMaskedSameFormat(const Raster& s, const Raster& d, const Raster& m, const Area& a, bool keepOnes,
                          VectorUse vectors, bool toWhite) {
  const int bytes = s.bitsPerPixel / 8;
  // The mask row is not advanced to the first pixel: a.mx goes along as a bit offset, so that mx =
  // 10 means bit 0x20 of byte 1. The bitmaps' ends tell wide kernels where a full 32-byte access
  // would leave a bitmap.
  const MaskedRows rows{d.row(a.dy) + static_cast<ptrdiff_t>(a.dx) * bytes,
                        s.row(a.sy) + static_cast<ptrdiff_t>(a.sx) * bytes,
                        d.end(),
                        s.end(),
                        m.row(a.my),
                        d.pitch,
                        s.pitch,
                        m.pitch,
                        a.mx,
                        m.stride,
                        a.width,
                        a.height};
  maskedRoutine(bytes, keepOnes, vectors, toWhite)(rows);
}

// Works in one pass when the bytes can be taken as they are, else in two through a temporary
// raster. The second way also serves a copy within one raster: the whole source area is read
// before the first destination pixel changes, so overlap does no harm.
bool copyMaskedArea(const Raster& s, const Raster& d, const Raster& m, const Area& a, bool keepOnes,
                    const CopyColors& colors, CopyPaths paths, bool toWhite) {
  if (paths.rows && bytesAsTheyAre(s, d, paths.vectors)) {
    copyMaskedSameFormat(s, d, m, a, keepOnes, paths.vectors, toWhite);
    return true;
  }
  // The source converted into the destination's format as a plain copy
  // would give it, then chosen pixel by pixel.
  const int bytes = d.bitsPerPixel / 8;
  // Starting from the destination takes over its format, colours and lookup, so the conversion
  // gives exactly its pixel values; the size, stride, pitch and row0 must then be replaced, or the
  // first pass would write into the destination itself.
  Raster source = d;
  source.width = a.width;
  source.height = a.height;
  source.stride = a.width * bytes;
  const size_t size = static_cast<size_t>(source.stride) * static_cast<size_t>(a.height);
  std::unique_ptr<uint8_t, FreeBytes> pixels(static_cast<uint8_t*>(malloc(size)));
  if (!pixels) return false;
  source.row0 = pixels.get();
  source.pitch = source.stride;
  if (!copyArea(s, source, Area{a.sx, a.sy, 0, 0, a.width, a.height, 0, 0}, Rop::Copy, colors, paths)) return false;
  Area chosen = a;
  // The temporary holds just the clipped area, so its pixels start at (0, 0), while the
  // destination and mask positions stay as clipped.
  chosen.sx = chosen.sy = 0;
  copyMaskedSameFormat(source, d, m, chosen, keepOnes, VectorUse::None, toWhite);
  return true;
}

}  // namespace kv
