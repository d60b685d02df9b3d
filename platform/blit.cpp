// BitBlt: validates the two contexts once, clips the rectangle to both
// bitmaps, gathers what the conversion needs, and hands the copy to the row
// routines (or to the per-pixel reference when the fast paths are off).
#include "platform/blit.h"

#include <stdint.h>

#include <algorithm>
#include <new>
#include <vector>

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

Watch& watch() {
  static Watch w;
  return w;
}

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

// Clips the requested rectangle to both bitmaps; false when nothing is left.
bool clip(BlitJob& job, int x, int y, int width, int height, int sx, int sy) {
  if (width <= 0 || height <= 0) return false;
  const int64_t skipX = std::max({int64_t{0}, -int64_t{x}, -int64_t{sx}});
  const int64_t skipY = std::max({int64_t{0}, -int64_t{y}, -int64_t{sy}});
  const int64_t endX = std::min({int64_t{width}, int64_t{job.dst->width} - x, int64_t{job.src->width} - sx});
  const int64_t endY = std::min({int64_t{height}, int64_t{job.dst->height} - y, int64_t{job.src->height} - sy});
  if (endX <= skipX || endY <= skipY) return false;
  job.dx = static_cast<int>(x + skipX);
  job.dy = static_cast<int>(y + skipY);
  job.sx = static_cast<int>(sx + skipX);
  job.sy = static_cast<int>(sy + skipY);
  job.width = static_cast<int>(endX - skipX);
  job.height = static_cast<int>(endY - skipY);
  return true;
}

// Fills the conversion values of the job; false when memory is short.
bool prepare(BlitJob& job, const DeviceContext& srcDC, const DeviceContext& dstDC, bool fastPaths) {
  Bitmap& s = *job.src;
  Bitmap& d = *job.dst;
  RowContext& c = job.ctx;
  const bool srcMono = s.format == PixelFormat::Mono, dstMono = d.format == PixelFormat::Mono;
  if (d.format == PixelFormat::Index8 && !matchOf(d)) return false;
  if (s.format == PixelFormat::Index8 && (dstMono || d.format == PixelFormat::Index8) && !matchOf(s)) return false;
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
  BlitJob job;
  const DeviceContext* dstDC = findDC(dest);
  const DeviceContext* srcDC = findDC(src);
  if (!ropFrom(rop, &job.rop) || !dstDC || !srcDC) return FALSE;
  job.dst = pixelsOf(*dstDC);
  job.src = pixelsOf(*srcDC);
  if (!job.dst || !job.src) return FALSE;
  Watch& w = watch();
  if (w.bitmap && dstDC->bitmap == w.bitmap) {
    try {
      w.records.push_back(KvBlitRecord{x, y, width, height, rop});
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
  }
  if (!clip(job, x, y, width, height, sx, sy)) return TRUE;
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
  Watch& w = watch();
  w.bitmap = handleValue(bitmap);
  w.records.clear();
}

int kvWatchedBlitCount(void) { return static_cast<int>(watch().records.size()); }

KvBlitRecord kvWatchedBlit(int index) {
  const Watch& w = watch();
  if (index < 0 || index >= static_cast<int>(w.records.size())) return KvBlitRecord{0, 0, 0, 0, 0};
  return w.records[static_cast<size_t>(index)];
}

void kvClearWatchedBlits(void) { watch().records.clear(); }

}  // extern "C"
