#include "bitmap/surface_bitmap.h"

#include <stdlib.h>

#include <algorithm>

#include "bitmap/bitmap_handouts.h"
#include "bitmap/dib.h"
#include "bitmap/direct_pixels.h"

uint64_t gBitmapHandouts = 0;

SurfaceBitmap::~SurfaceBitmap() {
  for (TileCall* call = tileCalls; call; call = call->outer) call->bitmapGone = true;
  // Deleted holding the colours, which lets the bitmap go with it.
  if (hostDC) DeleteDC(hostDC);
  if (colorBitmap) DeleteObject(colorBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  if (maskByteBitmap) DeleteObject(maskByteBitmap);
  if (paintBitmap) DeleteObject(paintBitmap);
}

void SurfaceBitmap::shift(int16_t dx, int16_t dy) {
  if (dx == 0 && dy == 0) return;
  // A shift by the whole size or more moves no pixel that stays inside.
  const int32_t w = width - abs(dx), h = height - abs(dy);
  if (w <= 0 || h <= 0 || !colorBitmap) return;
  if (colorBits) {
    shiftPixels(this, dx, dy);
    return;
  }
  MemoryDC dc(colorBitmap, "srcDC is nil");
  BitBlt(dc, std::max<int32_t>(dx, 0), std::max<int32_t>(dy, 0), w, h, dc, std::max<int32_t>(-dx, 0),
         std::max<int32_t>(-dy, 0), SRCCOPY);
}

bool SurfaceBitmap::isOpaqueAt(int16_t x, int16_t y) {
  if (!maskBitmap) return true;
  if (maskBits) {
    // What GetPixel answers: outside the mask CLR_INVALID, which is opaque.
    if (x < 0 || y < 0 || x >= width || y >= height) return true;
    return !((maskBits[ptrdiff_t(y) * dibStride(width, 1) + (x >> 3)] >> (7 - (x & 7))) & 1);
  }
  MemoryDC dc(maskBitmap, "srcDC is nil");
  return GetPixel(dc, x, y) != 0x00FFFFFFu;
}
