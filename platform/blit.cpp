// BitBlt and MaskBlt: validate the contexts once, find their bitmaps, clip
// the rectangle to them, and run the copy on the raster core, with the
// conversion colours of the two DCs. MaskBlt the same, with a monochrome
// mask choosing pixel by pixel between the source and the destination.
#include <stddef.h>
#include <stdint.h>

#include <new>
#include <vector>

#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/win32.h"
#include "raster/copy.h"
#include "raster/masked.h"
#include "raster/spans.h"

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

CopyPaths paths() {
  const GdiState& g = gdi();
  return CopyPaths{g.fastPaths, g.vectors};
}

// The colours of the two DCs as the pixel values a conversion needs.
CopyColors colorsOf(const DeviceContext& srcDC, const DeviceContext& dstDC, Bitmap& s, Bitmap& d) {
  CopyColors c;
  const bool srcMono = s.format == PixelFormat::Mono, dstMono = d.format == PixelFormat::Mono;
  if (srcMono && !dstMono) {
    c.monoZero = colorToPixel(dstDC.text, d);
    c.monoOne = colorToPixel(dstDC.background, d);
  }
  if (dstMono && !srcMono) c.srcBackground = colorToPixel(srcDC.background, s);
  return c;
}

// A copy into the watched bitmap, one that reaches past an edge or one that
// is not of bytes as they are, from BitBlt, which has checked both DCs and
// the raster operation and found bitmaps in them: logged, clipped, the
// lookups its conversion needs made, and run on the raster core.
[[gnu::noinline]] BOOL blitChecked(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  GdiState& g = gdi();
  const DeviceContext& dstDC = g.dcs.held(handleValue(dest));
  const DeviceContext& srcDC = g.dcs.held(handleValue(src));
  Bitmap& d = g.bitmaps.held(dstDC.bitmap);
  Bitmap& s = g.bitmaps.held(srcDC.bitmap);
  if (!watched(dstDC.bitmap, x, y, width, height, rop)) return FALSE;
  Area a;
  if (!clipArea(a, s.view(), d.view(), x, y, width, height, sx, sy)) return TRUE;
  if (!haveMatches(s, d)) return FALSE;
  const Raster from = s.view(), to = d.view();
  return copyArea(from, to, a, kRopOfCode[ropIndex(rop)], colorsOf(srcDC, dstDC, s, d), paths()) ? TRUE : FALSE;
}

// MaskBlt's two raster operations, told by the index byte of each: the
// source's pixel, or the destination's kept.
enum class Half { Copy, Keep, Other };
inline Half halfOf(DWORD index) { return index == 0xCC ? Half::Copy : index == 0xAA ? Half::Keep : Half::Other; }

// A masked copy into the watched bitmap, one that reaches past an edge or
// one between formats or within one bitmap, from MaskBlt, which has checked
// the DCs, the mask and the raster operations: logged, clipped and run on
// the raster core.
[[gnu::noinline]] BOOL maskedChecked(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy,
                                     const Bitmap& m, int mx, int my, DWORD rop, bool keepOnes) {
  GdiState& g = gdi();
  const DeviceContext& dstDC = g.dcs.held(handleValue(dest));
  const DeviceContext& srcDC = g.dcs.held(handleValue(src));
  Bitmap& d = g.bitmaps.held(dstDC.bitmap);
  Bitmap& s = g.bitmaps.held(srcDC.bitmap);
  if (!watched(dstDC.bitmap, x, y, width, height, rop)) return FALSE;
  const Raster mv = m.view();
  Area a;
  if (!clipArea(a, s.view(), d.view(), x, y, width, height, sx, sy, &mv, mx, my)) return TRUE;
  if (!haveMatches(s, d)) return FALSE;
  const Raster from = s.view(), to = d.view();
  return copyMaskedArea(from, to, mv, a, keepOnes, colorsOf(srcDC, dstDC, s, d), paths()) ? TRUE : FALSE;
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
  if (dstDC->bitmap == gWatch.bitmap || !inside || dstDC->bitmap == srcDC->bitmap || s.format != d.format ||
      s.format == PixelFormat::Mono || g.vectors == VectorUse::None ||
      (s.format == PixelFormat::Index8 && (!s.match || s.match != d.match))) {
    return blitChecked(dest, x, y, width, height, src, sx, sy, rop);
  }
  const size_t bytes = static_cast<unsigned>(s.bitsPerPixel) / 8;
  const size_t len = static_cast<size_t>(width) * bytes;
  uint8_t* to = d.row(y) + static_cast<size_t>(x) * bytes;
  const uint8_t* from = s.row(sy) + static_cast<size_t>(sx) * bytes;
  return spanRoutine(kRopOfCode[code], len, g.vectors)(to, from, d.pitch, s.pitch, len, height);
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
  const Raster from = s.view(), to = d.view();
  if (dstDC->bitmap == gWatch.bitmap || !inside || !bytesAsTheyAre(from, to, g.vectors)) {
    return maskedChecked(dest, x, y, width, height, src, sx, sy, *m, mx, my, rop, keepOnes);
  }
  copyMaskedSameFormat(from, to, m->view(), Area{sx, sy, x, y, width, height, mx, my}, keepOnes, g.vectors);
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
