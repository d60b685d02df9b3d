#include "bitmap/blitter.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "bitmap/dib.h"
#include "bitmap/direct_pixels.h"
#include "bitmap/surface_bitmap.h"
#include "plugin/wrap.h"

namespace {

bool referenceGdiChosen() {
  static const bool chosen = [] {
    const char* value = getenv("KV_REFERENCE_GDI");
    return value && strcmp(value, "1") == 0;
  }();
  return chosen;
}

}  // namespace

Blitter::Blitter() : directPixels(!referenceGdiChosen()) {}

SurfaceBitmap* Blitter::makeBitmap(int32_t width, int32_t height, int32_t depth) {
  auto* bitmap = new (std::nothrow) SurfaceBitmap;
  if (!bitmap) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->depth = depth;
  void* bits = nullptr;
  bitmap->colorBitmap = createDibSection(width, height, depth, &bits);
  if (directPixels && directDepth(depth)) bitmap->colorBits = static_cast<uint8_t*>(bits);
  return bitmap;
}

SurfaceBitmap* Blitter::newBitmap(int16_t width, int16_t height, int16_t depth) {
  return makeBitmap(width, height, bufferDepth(depth));
}

void Blitter::copy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                   SurfaceBitmap* destination, int32_t dx, int32_t dy) {
  // A rectangle of no pixels copies nothing on either path (a real GDI
  // would take a negative size as the rectangle the other side of the point).
  if (!source || !destination || width <= 0 || height <= 0) return;
  if (source->colorBits && destination->colorBits) {
    copyPixels(source, sx, sy, width, height, destination, dx, dy);
    return;
  }
  // GDI reads and writes pixels the library may have touched: nothing to
  // wait for there, but GDI may not be done with them when this returns.
  if (source->colorBits) source->gdiBusy = true;
  if (destination->colorBits) destination->gdiBusy = true;
  if (!source->hasMask) {
    rasterCopy(source->colorBitmap, sx, sy, width, height, destination->colorBitmap, dx, dy, SRCCOPY);
    return;
  }
  HBITMAP colors = source->colorBitmap;
  if (source->paintBitmap && destination->depth == bufferDepth(source->depth)) colors = source->paintBitmap;
  // Without a mask the image step is all there is: its transparent pixels
  // are black, and OR leaves the destination there.
  if (!source->maskBitmap) {
    rasterCopy(colors, sx, sy, width, height, destination->colorBitmap, dx, dy, SRCPAINT);
    return;
  }
  // A copy from monochrome turns the mask's white into the destination's
  // white (at depth 8 palette white, 215, not every bit set), so at depth 8
  // the AND is made with the mask bytes, 0xFF where transparent; then OR
  // with the colours, black where transparent: only where the AND was made
  // (a DC that could not be had), or the colours would blend into pixels
  // that the mask did not clear.
  HBITMAP mask = destination->depth == 8 && source->maskByteBitmap ? source->maskByteBitmap : source->maskBitmap;
  if (rasterCopy(mask, sx, sy, width, height, destination->colorBitmap, dx, dy, SRCAND))
    rasterCopy(colors, sx, sy, width, height, destination->colorBitmap, dx, dy, SRCPAINT);
}

namespace {

// Below this many pixels a side, a source repeated over a large rectangle
// would take one copy per repetition (a 1 x 1 backdrop: one per pixel).
constexpr int32_t kMinPatternSide = 64;

int32_t patternSide(int32_t side) { return (kMinPatternSide + side - 1) / side * side; }

// The source repeated into a bitmap of whole repetitions at least
// kMinPatternSide pixels a side, doubling what is done at each step (a
// bitmap cannot be copied into itself: two of them take turns); none when
// they cannot be made.
SurfaceBitmap* repeatedPattern(Blitter& blitter, SurfaceBitmap* source) {
  const int32_t sw = source->width, sh = source->height;
  const int32_t pw = patternSide(sw), ph = patternSide(sh);
  SurfaceBitmap* done = blitter.makeBitmap(pw, ph, source->depth);
  SurfaceBitmap* next = blitter.makeBitmap(pw, ph, source->depth);
  if (!done || !next || !done->colorBitmap || !next->colorBitmap) {
    delete done;
    delete next;
    return nullptr;
  }
  blitter.copy(source, 0, 0, sw, sh, done, 0, 0);
  for (int32_t w = sw; w < pw; std::swap(done, next)) {
    const int32_t more = std::min(w, pw - w);
    blitter.copy(done, 0, 0, w, sh, next, 0, 0);
    blitter.copy(done, 0, 0, more, sh, next, w, 0);
    w += more;
  }
  for (int32_t h = sh; h < ph; std::swap(done, next)) {
    const int32_t more = std::min(h, ph - h);
    blitter.copy(done, 0, 0, pw, h, next, 0, 0);
    blitter.copy(done, 0, 0, pw, more, next, 0, h);
    h += more;
  }
  delete next;
  return done;
}

}  // namespace

void Blitter::tileCopy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                       SurfaceBitmap* destination, int32_t dx, int32_t dy) {
  if (!source || source->width <= 0 || source->height <= 0) return;
  const int32_t sw = source->width, sh = source->height;
  // A small plain source is repeated first (its positions modulo the
  // pattern's size are the same modulo its own): the same pixels in a
  // bounded number of copies. A masked one cannot be, its copies blend.
  if ((sw < kMinPatternSide || sh < kMinPatternSide) && !source->hasMask && source->colorBitmap && width > 0 &&
      height > 0 && (width > 2 * sw || height > 2 * sh)) {
    if (SurfaceBitmap* pattern = repeatedPattern(*this, source)) {
      tileCopy(pattern, sx, sy, width, height, destination, dx, dy);
      delete pattern;
      return;
    }
  }
  int32_t rowOffset = sy % sh;
  if (rowOffset < 0) rowOffset += sh;
  const int16_t endX = add16(dx, width), endY = add16(dy, height);
  // Positions are 16-bit; the room left to the end is taken exactly, so every
  // chunk is at least one pixel and never steps past the end.
  for (int16_t y = lo16(dy); y < endY;) {
    const int32_t chunkHeight = std::min(sh - rowOffset, int32_t(endY) - y);
    int32_t columnOffset = sx % sw;
    if (columnOffset < 0) columnOffset += sw;
    for (int16_t x = lo16(dx); x < endX;) {
      const int32_t chunkWidth = std::min(sw - columnOffset, int32_t(endX) - x);
      copy(source, columnOffset, rowOffset, chunkWidth, chunkHeight, destination, x, y);
      x = add16(x, chunkWidth);
      columnOffset = 0;
    }
    y = add16(y, chunkHeight);
    rowOffset = 0;
  }
}
