// BitBlt: validates the two contexts once, clips the rectangle to both
// bitmaps, and hands a copy between two bitmaps of one format straight to
// the span routines; any other copy gets what its conversion needs and goes
// to the row routines (or to the per-pixel reference when the fast paths
// are off). MaskBlt the same, with a monochrome mask choosing pixel by pixel
// between the source and the destination.
#include "platform/blit.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/blit_masked.h"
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

// The raster operation of a code, as an index into kRopOfCode; -1 for a
// code we do not do. Bits 21 and 22 tell the four codes apart.
constexpr DWORD kRopCodes[4] = {SRCAND, NOTSRCCOPY, SRCCOPY, SRCPAINT};
constexpr Rop kRopOfCode[4] = {Rop::And, Rop::NotCopy, Rop::Copy, Rop::Paint};
static_assert(((SRCAND >> 21) & 3) == 0 && ((NOTSRCCOPY >> 21) & 3) == 1 && ((SRCCOPY >> 21) & 3) == 2 &&
              ((SRCPAINT >> 21) & 3) == 3);

inline int ropIndex(DWORD code) {
  const int i = static_cast<int>(code >> 21) & 3;
  return kRopCodes[i] == code ? i : -1;
}

// A rectangle clipped to both bitmaps (and to a mask).
struct Area {
  int sx, sy, dx, dy, width, height, mx, my;
};

// Clips the requested rectangle to both bitmaps, and to the mask at (mx, my)
// when there is one; false when nothing is left.
bool clip(Area& a, const Bitmap& s, const Bitmap& d, int x, int y, int width, int height, int sx, int sy,
          const Bitmap* m = nullptr, int mx = 0, int my = 0) {
  if (width <= 0 || height <= 0) return false;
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

// Logs a copy into the watched bitmap; false when memory is short.
[[gnu::noinline]] bool logWatched(int x, int y, int width, int height, DWORD rop) {
  try {
    gWatch.records.push_back(KvBlitRecord{x, y, width, height, rop});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A DC always holds a bitmap, so an unwatched copy (no watched bitmap: 0)
// is told by one compare.
inline bool watched(uintptr_t bitmap, int x, int y, int width, int height, DWORD rop) {
  return bitmap != gWatch.bitmap || logWatched(x, y, width, height, rop);
}

// The nearest-entry lookups that the conversions need: onto 8 bits the
// destination's, from 8 bits onto 8 or 1 the source's too; false when
// memory is short.
bool haveMatches(Bitmap& s, Bitmap& d) {
  if (d.format == PixelFormat::Index8 && !matchOf(d)) return false;
  const bool needSource = d.format == PixelFormat::Index8 || d.format == PixelFormat::Mono;
  return s.format != PixelFormat::Index8 || !needSource || matchOf(s);
}

// Whether a copy is between two bitmaps of one format (not monochrome, at
// 8 bits with one colour table whose lookups are made), which the span
// routines copy as the bytes of each row are when vectors are allowed.
inline bool bytesAsTheyAre(const Bitmap& s, const Bitmap& d, bool oneBitmap, VectorUse vectors) {
  if (oneBitmap || s.format != d.format || s.format == PixelFormat::Mono || vectors == VectorUse::None) return false;
  return s.format != PixelFormat::Index8 || (s.match && s.match == d.match);
}

inline BOOL copyBytes(Bitmap& s, Bitmap& d, int sx, int sy, int dx, int dy, int width, int height, Rop rop,
                      VectorUse vectors) {
  const size_t bytes = static_cast<unsigned>(s.bitsPerPixel) / 8;
  const size_t len = static_cast<size_t>(width) * bytes;
  uint8_t* to = d.row(dy) + static_cast<size_t>(dx) * bytes;
  const uint8_t* from = s.row(sy) + static_cast<size_t>(sx) * bytes;
  const ptrdiff_t toPitch = d.pitch, fromPitch = s.pitch;
  return spanRoutine(rop, len, vectors)(to, from, toPitch, fromPitch, len, height);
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

// A clipped copy run by the row routines (or by the per-pixel reference when
// the fast paths are off), with the lookups its conversion needs made;
// false when memory is short.
bool runRows(Bitmap& s, Bitmap& d, int sx, int sy, int dx, int dy, int width, int height, Rop op,
             const DeviceContext& srcDC, const DeviceContext& dstDC) {
  GdiState& g = gdi();
  BlitJob job;
  job.src = &s;
  job.dst = &d;
  job.sx = sx;
  job.sy = sy;
  job.dx = dx;
  job.dy = dy;
  job.width = width;
  job.height = height;
  job.rop = op;
  if (!prepare(job, srcDC, dstDC, g.fastPaths)) return false;
  if (g.fastPaths) {
    job.vectors = g.vectors;
    blitRows(job);
    return true;
  }
  return blitReference(job);
}

// A copy into the watched bitmap, one that reaches past an edge or one that
// is not of bytes as they are, from BitBlt, which has checked both DCs and
// the raster operation and found bitmaps in them: logged, clipped, the
// lookups its conversion needs made, and run by the span or row routines
// (or by the per-pixel reference).
[[gnu::noinline]] BOOL blitChecked(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy,
                                   DWORD rop) {
  GdiState& g = gdi();
  const DeviceContext& dstDC = g.dcs.held(handleValue(dest));
  const DeviceContext& srcDC = g.dcs.held(handleValue(src));
  Bitmap& d = g.bitmaps.held(dstDC.bitmap);
  Bitmap& s = g.bitmaps.held(srcDC.bitmap);
  const Rop op = kRopOfCode[ropIndex(rop)];
  if (!watched(dstDC.bitmap, x, y, width, height, rop)) return FALSE;
  Area a;
  if (!clip(a, s, d, x, y, width, height, sx, sy)) return TRUE;
  if (!haveMatches(s, d)) return FALSE;
  if (bytesAsTheyAre(s, d, &s == &d, g.vectors)) {
    return copyBytes(s, d, a.sx, a.sy, a.dx, a.dy, a.width, a.height, op, g.vectors);
  }
  return runRows(s, d, a.sx, a.sy, a.dx, a.dy, a.width, a.height, op, srcDC, dstDC) ? TRUE : FALSE;
}

// MaskBlt's two raster operations, told by the index byte of each: the
// source's pixel, or the destination's kept.
enum class Half { Copy, Keep, Other };
inline Half halfOf(DWORD index) { return index == 0xCC ? Half::Copy : index == 0xAA ? Half::Keep : Half::Other; }

// The rows of a masked copy between two bitmaps of one format, all inside them.
inline void copyMasked(Bitmap& s, Bitmap& d, const Bitmap& m, const Area& a, bool keepOnes, VectorUse vectors) {
  const int bytes = s.bitsPerPixel / 8;
  auto end = [](const Bitmap& b) {
    return b.pixels.get() + static_cast<size_t>(b.stride) * static_cast<size_t>(b.height);
  };
  const MaskedRows rows{d.row(a.dy) + static_cast<ptrdiff_t>(a.dx) * bytes,
                        s.row(a.sy) + static_cast<ptrdiff_t>(a.sx) * bytes,
                        end(d),
                        end(s),
                        m.row(a.my),
                        d.pitch,
                        s.pitch,
                        m.pitch,
                        a.mx,
                        m.stride,
                        a.width,
                        a.height};
  maskedRoutine(bytes, keepOnes, vectors)(rows);
}

// A masked copy into the watched bitmap, one that reaches past an edge or
// one between formats or within one bitmap, from MaskBlt, which has checked
// the DCs, the mask and the raster operations: logged and clipped, the
// source converted into the destination's format as BitBlt would copy it,
// then chosen pixel by pixel.
[[gnu::noinline]] BOOL maskedChecked(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy,
                                     const Bitmap& m, int mx, int my, DWORD rop, bool keepOnes) {
  GdiState& g = gdi();
  const DeviceContext& dstDC = g.dcs.held(handleValue(dest));
  const DeviceContext& srcDC = g.dcs.held(handleValue(src));
  Bitmap& d = g.bitmaps.held(dstDC.bitmap);
  Bitmap& s = g.bitmaps.held(srcDC.bitmap);
  if (!watched(dstDC.bitmap, x, y, width, height, rop)) return FALSE;
  Area a;
  if (!clip(a, s, d, x, y, width, height, sx, sy, &m, mx, my)) return TRUE;
  if (!haveMatches(s, d)) return FALSE;
  const int bytes = d.bitsPerPixel / 8;
  Bitmap source;
  source.format = d.format;
  source.isDib = true;
  source.bitsPerPixel = d.bitsPerPixel;
  source.width = a.width;
  source.height = a.height;
  source.stride = a.width * bytes;
  const size_t size = static_cast<size_t>(source.stride) * static_cast<size_t>(a.height);
  source.pixels.reset(static_cast<uint8_t*>(malloc(size)));
  if (!source.pixels) return FALSE;
  source.row0 = source.pixels.get();
  source.pitch = source.stride;
  source.cubeColors = d.cubeColors;
  source.match = d.match;
  source.colors = d.colors;
  source.colorValues = d.colorValues;
  if (!runRows(s, source, a.sx, a.sy, 0, 0, a.width, a.height, Rop::Copy, srcDC, dstDC)) return FALSE;
  Area chosen = a;
  chosen.sx = chosen.sy = 0;
  copyMasked(source, d, m, chosen, keepOnes, VectorUse::None);
  return TRUE;
}

}  // namespace

extern "C" {

// Most copies are not watched, lie inside both bitmaps and are of bytes as
// they are: those are handed to the span routines here, everything else
// goes on to blitChecked.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  GdiState& g = gdi();
  ++g.blitCount;
  const DeviceContext* dstDC = findDC(dest);
  const DeviceContext* srcDC = findDC(src);
  const int code = ropIndex(rop);
  if (code < 0 || !dstDC || !srcDC) return FALSE;
  if (dstDC->bitmap == g.stockBitmap || srcDC->bitmap == g.stockBitmap) return FALSE;
  Bitmap& d = g.bitmaps.held(dstDC->bitmap);
  Bitmap& s = g.bitmaps.held(srcDC->bitmap);
  // No difference below can overflow.
  const bool inside = (x | y | sx | sy) >= 0 && width > 0 && height > 0 && width <= d.width - x &&
                      width <= s.width - sx && height <= d.height - y && height <= s.height - sy;
  if (dstDC->bitmap == gWatch.bitmap || !inside ||
      !bytesAsTheyAre(s, d, dstDC->bitmap == srcDC->bitmap, g.vectors)) {
    return blitChecked(dest, x, y, width, height, src, sx, sy, rop);
  }
  return copyBytes(s, d, sx, sy, x, y, width, height, kRopOfCode[code], g.vectors);
}

// The mask's 1 chooses the foreground operation and its 0 the background
// one; each may be SRCCOPY or DSTCOPY. Without a mask, or with one
// operation for both, this is a BitBlt of the foreground's.
BOOL WINAPI MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, HBITMAP mask, int mx,
                    int my, DWORD rop) {
  const Half fore = halfOf((rop >> 16) & 0xFF), back = halfOf(rop >> 24);
  if (fore == Half::Other || back == Half::Other) return FALSE;
  if (!mask || fore == back) {
    if (fore == Half::Copy) return BitBlt(dest, x, y, width, height, src, sx, sy, SRCCOPY);
    return findDC(dest) && findDC(src) ? TRUE : FALSE;
  }
  GdiState& g = gdi();
  ++g.blitCount;
  const DeviceContext* dstDC = findDC(dest);
  const DeviceContext* srcDC = findDC(src);
  const Bitmap* m = g.bitmaps.find(handleValue(mask));
  if (!dstDC || !srcDC || !m || m->format != PixelFormat::Mono) return FALSE;
  if (dstDC->bitmap == g.stockBitmap || srcDC->bitmap == g.stockBitmap) return FALSE;
  Bitmap& d = g.bitmaps.held(dstDC->bitmap);
  Bitmap& s = g.bitmaps.held(srcDC->bitmap);
  if (d.format == PixelFormat::Mono) return FALSE;
  const bool keepOnes = fore == Half::Keep;
  // No difference below can overflow.
  const bool inside = (x | y | sx | sy | mx | my) >= 0 && width > 0 && height > 0 && width <= d.width - x &&
                      width <= s.width - sx && width <= m->width - mx && height <= d.height - y &&
                      height <= s.height - sy && height <= m->height - my;
  if (dstDC->bitmap == gWatch.bitmap || !inside ||
      !bytesAsTheyAre(s, d, dstDC->bitmap == srcDC->bitmap, g.vectors)) {
    return maskedChecked(dest, x, y, width, height, src, sx, sy, *m, mx, my, rop, keepOnes);
  }
  copyMasked(s, d, *m, Area{sx, sy, x, y, width, height, mx, my}, keepOnes, g.vectors);
  return TRUE;
}

void kvSetBlitFastPaths(int enabled) {
  gdi().fastPaths = enabled != 0;
  gdi().vectors = enabled == 1 ? VectorUse::Wide : enabled == 3 ? VectorUse::Narrow : VectorUse::None;
}

int kvBlitFastPaths(void) {
  if (!gdi().fastPaths) return 0;
  return gdi().vectors == VectorUse::Wide ? 1 : gdi().vectors == VectorUse::Narrow ? 3 : 2;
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
