// BitBlt: validates the two contexts once, clips the rectangle to both
// bitmaps, and hands a copy between two bitmaps of one format straight to
// the span routines; any other copy gets what its conversion needs and goes
// to the row routines (or to the per-pixel reference when the fast paths
// are off).
#include "platform/blit.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/blit_spans.h"
#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/palette_match.h"
#include "platform/pixel_rules.h"
#include "platform/win32.h"

using namespace kv;

namespace {

struct Watch {
  uintptr_t bitmap = 0;
  std::vector<KvBlitRecord> records;
};

// Made before any code runs (nothing to construct), so a copy reads it
// without a guard.
Watch gWatch;

bool ropFrom(DWORD code, Rop* rop) {
  switch (code) {
    case SRCCOPY:
      *rop = Rop::Copy;
      return true;
    case SRCAND:
      *rop = Rop::And;
      return true;
    case SRCPAINT:
      *rop = Rop::Paint;
      return true;
    case NOTSRCCOPY:
      *rop = Rop::NotCopy;
      return true;
    default:
      return false;
  }
}

// A rectangle clipped to both bitmaps.
struct Area {
  int sx, sy, dx, dy, width, height;
};

// Clips the requested rectangle to both bitmaps; false when nothing is left.
bool clip(Area& a, const Bitmap& s, const Bitmap& d, int x, int y, int width, int height, int sx, int sy) {
  if (width <= 0 || height <= 0) return false;
  // Most copies lie inside both bitmaps (no difference below can overflow).
  if ((x | y | sx | sy) >= 0 && width <= d.width - x && width <= s.width - sx && height <= d.height - y &&
      height <= s.height - sy) {
    a = Area{sx, sy, x, y, width, height};
    return true;
  }
  const int64_t skipX = std::max({int64_t{0}, -int64_t{x}, -int64_t{sx}});
  const int64_t skipY = std::max({int64_t{0}, -int64_t{y}, -int64_t{sy}});
  const int64_t endX = std::min({int64_t{width}, int64_t{d.width} - x, int64_t{s.width} - sx});
  const int64_t endY = std::min({int64_t{height}, int64_t{d.height} - y, int64_t{s.height} - sy});
  if (endX <= skipX || endY <= skipY) return false;
  a.dx = static_cast<int>(x + skipX);
  a.dy = static_cast<int>(y + skipY);
  a.sx = static_cast<int>(sx + skipX);
  a.sy = static_cast<int>(sy + skipY);
  a.width = static_cast<int>(endX - skipX);
  a.height = static_cast<int>(endY - skipY);
  return true;
}

// Logs a copy into the watched bitmap; false when memory is short.
bool watched(uintptr_t bitmap, int x, int y, int width, int height, DWORD rop) {
  if (!gWatch.bitmap || bitmap != gWatch.bitmap) return true;
  try {
    gWatch.records.push_back(KvBlitRecord{x, y, width, height, rop});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The nearest-entry lookups that the conversions need: onto 8 bits the
// destination's, from 8 bits onto 8 or 1 the source's too; false when
// memory is short.
bool haveMatches(Bitmap& s, Bitmap& d) {
  if (d.format == PixelFormat::Index8 && !matchOf(d)) return false;
  const bool needSource = d.format == PixelFormat::Index8 || d.format == PixelFormat::Mono;
  return s.format != PixelFormat::Index8 || !needSource || matchOf(s);
}

// Between two bitmaps of one format (not monochrome, at 8 bits with one
// colour table; the lookups are made): the bytes of each row as they are,
// by the span routines. False when the copy is not of that kind.
bool copySameFormat(Bitmap& s, Bitmap& d, const Area& a, Rop rop, VectorUse vectors) {
  if (&s == &d || s.format != d.format || s.format == PixelFormat::Mono || vectors == VectorUse::None) return false;
  if (s.format == PixelFormat::Index8 && s.match != d.match) return false;
  const size_t bytes = static_cast<size_t>(s.bitsPerPixel / 8);
  SpanRows rows;
  rows.dst = d.row(a.dy) + static_cast<size_t>(a.dx) * bytes;
  rows.src = s.row(a.sy) + static_cast<size_t>(a.sx) * bytes;
  rows.dstPitch = d.pitch;
  rows.srcPitch = s.pitch;
  rows.len = static_cast<size_t>(a.width) * bytes;
  rows.rows = a.height;
  copySpans(rows, rop, vectors);
  return true;
}

// Fills the conversion values of the job (whose lookups are made); false
// when memory is short.
bool prepare(BlitJob& job, const DeviceContext& srcDC, const DeviceContext& dstDC, bool fastPaths) {
  Bitmap& s = *job.src;
  Bitmap& d = *job.dst;
  RowContext& c = job.ctx;
  const bool srcMono = s.format == PixelFormat::Mono, dstMono = d.format == PixelFormat::Mono;
  c.backward = job.src == job.dst && job.dy == job.sy && job.dx > job.sx;
  if (srcMono && !dstMono) {
    c.monoZero = colorToPixel(dstDC.text, d);
    c.monoOne = colorToPixel(dstDC.background, d);
  }
  if (dstMono && !srcMono) c.srcBackground = colorToPixel(srcDC.background, s);
  if (d.format == PixelFormat::Index8 && !srcMono) c.nearest = matchOf(d)->nearest.data();
  if (s.format == PixelFormat::Index8) c.srcColors = s.colorValues.data();
  if (s.format == PixelFormat::Index8 && d.format == PixelFormat::Index8) {
    job.sameTable = matchOf(s) == matchOf(d);
    // The row routines copy the bytes of one table as they are.
    if (!job.sameTable || !fastPaths) {
      for (int i = 0; i < 256; ++i) {
        job.indexMap[i] = job.sameTable ? static_cast<uint8_t>(i) : c.nearest[rgbTo555(s.colorValues[i])];
      }
      c.indexMap = job.indexMap;
    }
  }
  if (dstMono) {
    static std::vector<uint8_t> scratch;
    const size_t bytes = static_cast<size_t>(job.width) / 8 + 2;
    try {
      if (scratch.size() < bytes) scratch.resize(bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    c.scratch = scratch.data();
  }
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  GdiState& g = gdi();
  ++g.blitCount;
  const DeviceContext* dstDC = findDC(dest);
  const DeviceContext* srcDC = findDC(src);
  Rop op;
  if (!ropFrom(rop, &op) || !dstDC || !srcDC) return FALSE;
  Bitmap* d = pixelsOf(*dstDC);
  Bitmap* s = pixelsOf(*srcDC);
  if (!d || !s) return FALSE;
  if (!watched(dstDC->bitmap, x, y, width, height, rop)) return FALSE;
  Area a;
  if (!clip(a, *s, *d, x, y, width, height, sx, sy)) return TRUE;
  if (!haveMatches(*s, *d)) return FALSE;
  if (g.fastPaths && copySameFormat(*s, *d, a, op, g.vectors)) return TRUE;
  BlitJob job;
  job.src = s;
  job.dst = d;
  job.sx = a.sx;
  job.sy = a.sy;
  job.dx = a.dx;
  job.dy = a.dy;
  job.width = a.width;
  job.height = a.height;
  job.rop = op;
  if (!prepare(job, *srcDC, *dstDC, g.fastPaths)) return FALSE;
  if (g.fastPaths) {
    job.vectors = g.vectors;
    blitRows(job);
    return TRUE;
  }
  return blitReference(job) ? TRUE : FALSE;
}

void kvSetBlitFastPaths(int enabled) {
  gdi().fastPaths = enabled != 0;
  gdi().vectors = enabled == 1 ? VectorUse::Wide : enabled == 3 ? VectorUse::Narrow : VectorUse::None;
}

uint64_t kvBlitCount(void) { return gdi().blitCount; }

void kvResetGdiCounters(void) {
  gdi().blitCount = 0;
  gdi().dcCreations = 0;
}

void kvWatchBitmap(HBITMAP bitmap) {
  Watch& w = gWatch;
  w.bitmap = handleValue(bitmap);
  w.records.clear();
}

int kvWatchedBlitCount(void) { return static_cast<int>(gWatch.records.size()); }

KvBlitRecord kvWatchedBlit(int index) {
  const Watch& w = gWatch;
  if (index < 0 || index >= static_cast<int>(w.records.size())) return KvBlitRecord{0, 0, 0, 0, 0};
  return w.records[static_cast<size_t>(index)];
}

void kvClearWatchedBlits(void) { gWatch.records.clear(); }

}  // extern "C"
