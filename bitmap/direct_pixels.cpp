#include "bitmap/direct_pixels.h"

#include <algorithm>

#include "bitmap/dib.h"
#include "bitmap/surface_bitmap.h"
#include "raster/colors.h"
#include "raster/copy.h"
#include "raster/pixel_access.h"

using kv::Area;
using kv::Raster;
using kv::Rop;

namespace {

constexpr uint32_t kMonoColors[256] = {0x000000u, 0xFFFFFFu};

Raster viewOf(uint8_t* bits, int32_t width, int32_t height, int32_t depth) {
  Raster r;
  r.format = kv::formatOfDepth(depth);
  r.bitsPerPixel = depth;
  r.width = width;
  r.height = height;
  r.stride = dibStride(width, depth);
  r.row0 = bits;
  r.pitch = r.stride;
  if (depth == 8) {
    r.colorValues = kv::cubeColorValues();
    r.cubeColors = true;
    r.match = kv::cubeMatch();
  } else if (depth == 1) {
    r.colorValues = kMonoColors;
  }
  return r;
}

Raster colorsOf(const SurfaceBitmap* b) { return viewOf(b->colorBits, b->width, b->height, b->depth); }
Raster maskOf(const SurfaceBitmap* b) { return viewOf(b->maskBits, b->width, b->height, 1); }

// One GDI copy of the reference path, clipped as BitBlt clips.
void blit(const Raster& s, int32_t sx, int32_t sy, int32_t width, int32_t height, const Raster& d, int32_t dx,
          int32_t dy, Rop rop) {
  Area a;
  if (!kv::clipArea(a, s, d, dx, dy, width, height, sx, sy)) return;
  kv::copyArea(s, d, a, rop, kv::freshColors(s, d), kv::CopyPaths{});
}

}  // namespace

bool directDepth(int32_t depth) { return depth == 16 || depth == 24 || depth == 32 || (depth == 8 && kv::cubeMatch()); }

void settlePixels(SurfaceBitmap* bitmap) {
  if (!bitmap->gdiBusy) return;
  GdiFlush();
  bitmap->gdiBusy = false;
  if (bitmap->hostRight <= bitmap->hostLeft) return;
  const Raster colors = colorsOf(bitmap);
  for (int32_t y = bitmap->hostTop; y < bitmap->hostBottom; ++y) {
    uint8_t* pixel = colors.row(y) + ptrdiff_t(bitmap->hostLeft) * 4;
    for (int32_t x = bitmap->hostLeft; x < bitmap->hostRight; ++x, pixel += 4) pixel[3] = 0;
  }
  bitmap->hostLeft = bitmap->hostTop = bitmap->hostRight = bitmap->hostBottom = 0;
}

void copyPixels(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                SurfaceBitmap* destination, int32_t dx, int32_t dy) {
  settlePixels(source);
  settlePixels(destination);
  const Raster d = colorsOf(destination);
  const Raster s = colorsOf(source);
  if (!source->hasMask) return blit(s, sx, sy, width, height, d, dx, dy, Rop::Copy);
  if (!source->maskBits) return blit(s, sx, sy, width, height, d, dx, dy, Rop::Paint);
  // The reference ANDs with the mask (at depth 8 with the mask bytes, all
  // bits set where transparent) and ORs in the colours, black where
  // transparent. Where the mask's white is every bit of the destination's
  // pixel (depth 24; depth 8 with the bytes) that is one choice per pixel.
  // At depth 16 white is 0x7FFF and at 32 0x00FFFFFF: the AND leaves a
  // transparent place as it was but for bit 15 or the fourth byte, which the
  // OR never sets there, and an opaque one takes the colour, so the choice
  // clears those bits where the destination stays. At depth 8 without the
  // bytes palette white leaves bits out: the two steps are made as they are.
  const Raster m = maskOf(source);
  if (destination->depth != 8 || source->maskBytes) {
    const bool toWhite = destination->depth == 16 || destination->depth == 32;
    Area a;
    if (!kv::clipArea(a, s, d, dx, dy, width, height, sx, sy, &m, sx, sy)) return;
    kv::copyMaskedArea(s, d, m, a, true, kv::freshColors(s, d), kv::CopyPaths{}, toWhite);
    return;
  }
  blit(m, sx, sy, width, height, d, dx, dy, Rop::And);
  blit(s, sx, sy, width, height, d, dx, dy, Rop::Paint);
}

void shiftPixels(SurfaceBitmap* bitmap, int16_t dx, int16_t dy) {
  settlePixels(bitmap);
  const Raster r = colorsOf(bitmap);
  const int32_t w = bitmap->width - std::abs(int32_t(dx)), h = bitmap->height - std::abs(int32_t(dy));
  blit(r, std::max<int32_t>(-dx, 0), std::max<int32_t>(-dy, 0), w, h, r, std::max<int32_t>(dx, 0),
       std::max<int32_t>(dy, 0), Rop::Copy);
}

void makeMaskPixels(SurfaceBitmap* bitmap) {
  settlePixels(bitmap);
  const int32_t width = bitmap->width, height = bitmap->height;
  void* maskBits = nullptr;
  void* byteBits = nullptr;
  bitmap->maskBitmap = createDibSection(width, height, 1, &maskBits);
  bitmap->maskBits = static_cast<uint8_t*>(maskBits);
  HBITMAP bytes = createDibSection(width, height, 8, &byteBits);
  if (bytes && !bitmap->maskBitmap) {
    // As the reference has them: bytes only from a mask.
    DeleteObject(bytes);
    bytes = nullptr;
    byteBits = nullptr;
  }

  const Raster colors = colorsOf(bitmap);
  // A pixel is transparent exactly where it is the DC's background, white,
  // as a raw value of its format; the AND with the expanded opaque mask
  // keeps of the others the bits of white (at depth 8 the bytes keep all).
  const uint32_t white = kv::colorToPixel(0x00FFFFFFu, colors);
  const uint32_t keep = bitmap->depth == 8 && bytes ? 0xFFu : white;
  const int32_t maskStride = dibStride(width, 1), byteStride = dibStride(width, 8);
  int32_t left = width, top = height, right = 0, bottom = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* maskRow = bitmap->maskBits ? bitmap->maskBits + ptrdiff_t(y) * maskStride : nullptr;
    uint8_t* byteRow = byteBits ? static_cast<uint8_t*>(byteBits) + ptrdiff_t(y) * byteStride : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = kv::readPixel(colors, x, y);
      const bool transparent = v == white;
      kv::writePixel(colors, x, y, transparent ? 0 : v & keep);
      if (maskRow && transparent) maskRow[x >> 3] = uint8_t(maskRow[x >> 3] | (0x80u >> (x & 7)));
      if (byteRow) byteRow[x] = transparent ? 0xFF : 0x00;
      if (transparent) continue;
      left = std::min(left, x), right = std::max(right, x + 1);
      top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  }
  if (!bytes) return;
  if (right <= left) left = top = right = bottom = 0;
  bitmap->opaqueLeft = left, bitmap->opaqueTop = top, bitmap->opaqueRight = right, bitmap->opaqueBottom = bottom;
  bitmap->maskByteBitmap = bytes;
  bitmap->maskBytes = static_cast<const uint8_t*>(byteBits);
  bitmap->maskStride = byteStride;
}

void noteHostDrawing(SurfaceBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (bitmap->depth != 32 || !bitmap->colorBits) return;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = int32_t(std::min(int64_t(x) + width, int64_t(bitmap->width)));
  const int32_t bottom = int32_t(std::min(int64_t(y) + height, int64_t(bitmap->height)));
  if (right <= left || bottom <= top) return;
  const bool none = bitmap->hostRight <= bitmap->hostLeft;
  bitmap->hostLeft = none ? left : std::min(bitmap->hostLeft, left);
  bitmap->hostTop = none ? top : std::min(bitmap->hostTop, top);
  bitmap->hostRight = none ? right : std::max(bitmap->hostRight, right);
  bitmap->hostBottom = none ? bottom : std::max(bitmap->hostBottom, bottom);
}
