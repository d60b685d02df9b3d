#include <algorithm>
#include <new>

#include "bitmap/blitter.h"
#include "bitmap/dib.h"
#include "bitmap/direct_pixels.h"
#include "bitmap/surface_bitmap.h"
#include "plugin/host_services.h"
#include "plugin/wrap.h"

HostObject sTilePic = nullptr;
int32_t sTilePicDepth = -1;

namespace {

// paintTile calls on the stack that draw on sTilePic.
int sTilePicInUse = 0;

struct TilePicUse {
  TilePicUse() { ++sTilePicInUse; }
  ~TilePicUse() { --sTilePicInUse; }
  TilePicUse(const TilePicUse&) = delete;
  TilePicUse& operator=(const TilePicUse&) = delete;
};

}  // namespace

namespace {

constexpr int32_t kTileSize = 64;

// Makes the bitmap's masks from its white pixels and turns those pixels black.
void makeMask(SurfaceBitmap* bitmap) {
  const int32_t width = bitmap->width, height = bitmap->height;
  bitmap->maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  rasterCopy(bitmap->colorBitmap, 0, 0, width, height, bitmap->maskBitmap, 0, 0, SRCCOPY);

  // The mask expanded to 8 bits and inverted: 0xFF at opaque pixels and, at
  // transparent ones, NOT 215 = 0x28.
  void* bits = nullptr;
  HBITMAP bytes = createDibSection(width, height, 8, &bits);
  if (bytes && !rasterCopy(bitmap->maskBitmap, 0, 0, width, height, bytes, 0, 0, NOTSRCCOPY)) {
    DeleteObject(bytes);
    bytes = nullptr;
  }

  if (bitmap->depth == 8 && bytes) {
    // At depth 8 the transparent pixels are exactly palette white, 215, and
    // 215 & 0x28 = 0; an AND with the monochrome mask would expand its 1 to
    // 215 and clear bits of the opaque pixels.
    rasterCopy(bytes, 0, 0, width, height, bitmap->colorBitmap, 0, 0, SRCAND);
  } else {
    HBITMAP opaque = CreateBitmap(width, height, 1, 1, nullptr);
    rasterCopy(bitmap->colorBitmap, 0, 0, width, height, opaque, 0, 0, NOTSRCCOPY);
    rasterCopy(opaque, 0, 0, width, height, bitmap->colorBitmap, 0, 0, SRCAND);
    if (opaque) DeleteObject(opaque);
  }
  if (!bytes) return;

  GdiFlush();
  const int32_t stride = dibStride(width, 8);
  uint8_t* row = static_cast<uint8_t*>(bits);
  int32_t left = width, top = height, right = 0, bottom = 0;
  for (int32_t y = 0; y < height; ++y, row += stride) {
    for (int32_t x = 0; x < width; ++x) {
      const bool opaque = row[x] == 0xFF;
      row[x] = opaque ? 0x00 : 0xFF;
      if (!opaque) continue;
      left = std::min(left, x), right = std::max(right, x + 1);
      top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) left = top = right = bottom = 0;
  bitmap->opaqueLeft = left, bitmap->opaqueTop = top, bitmap->opaqueRight = right, bitmap->opaqueBottom = bottom;
  // Kept for the AND of the masked copy at depth 8; the collision test
  // asks isOpaqueAt, as the reference path does everything through GDI.
  bitmap->maskByteBitmap = bytes;
}

// At depth 32 with 24-bit buffers the colours once more at 24 bits, read
// from the colours (after makeMask) without a DC, so that the masked copy
// runs between two bitmaps of one format. A failed section leaves the copy
// as it was.
void makeBufferColors(SurfaceBitmap* bitmap, const uint8_t* colors, int32_t bufferDepth) {
  const int32_t width = bitmap->width, height = bitmap->height;
  if (bitmap->depth != 32 || bufferDepth != 24 || !bitmap->maskBitmap || !colors) return;
  void* paintBits = nullptr;
  bitmap->paintBitmap = createDibSection(width, height, 24, &paintBits);
  if (!paintBits) return;
  GdiFlush();
  const int32_t stride = dibStride(width, 24), colorStride = dibStride(width, 32);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = colors + y * colorStride;
    uint8_t* to = static_cast<uint8_t*>(paintBits) + y * stride;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t k = 0; k < 3; ++k) to[x * 3 + k] = from[x * 4 + k];
  }
}

}  // namespace

SurfaceBitmap* Blitter::bitmapFromPicture(HostObject picture, int16_t depth, uint8_t withMask) {
  auto* bitmap = new (std::nothrow) SurfaceBitmap;
  if (!bitmap) return nullptr;
  bitmap->hasMask = withMask;
  const PictureDescription description = hostsvc::lockPictureDescription(picture);
  bitmap->width = description.width;
  bitmap->height = description.height;
  bitmap->depth = depth;
  void* colors = nullptr;
  bitmap->colorBitmap = createDibSection(bitmap->width, bitmap->height, depth, &colors);
  if (directPixels && directDepth(depth)) bitmap->colorBits = static_cast<uint8_t*>(colors);
  {
    MemoryDC dc(bitmap->colorBitmap, "destDC is nil");
    hostsvc::drawPicturePrimitive(dc, picture, ControlBounds{0, 0, lo16(bitmap->height), lo16(bitmap->width)}, 0);
  }
  bitmap->gdiBusy = bitmap->colorBits != nullptr;  // the host drew into it with GDI
  // The mask compares whole pixels with white, fourth byte and all, as
  // GDI's does, and clears the fourth bytes as it goes.
  if (!withMask) noteHostDrawing(bitmap, 0, 0, bitmap->width, bitmap->height);
  if (withMask && bitmap->colorBitmap) {
    if (bitmap->colorBits)
      makeMaskPixels(bitmap);
    else
      makeMask(bitmap);
    makeBufferColors(bitmap, static_cast<const uint8_t*>(colors), bufferDepth(depth));
  }
  hostsvc::unlockPictureDescription(picture);
  return bitmap;
}

void SurfaceBitmap::paintTile(PaintTileHandler handler, HostObject control, int32_t column, int32_t row, int32_t x,
                              int32_t y) {
  if (!handler || !colorBitmap) return;
  HostObject picture = nullptr;
  if (sTilePicInUse) {
    // A tile painted from inside another tile's handler: sharing the outer
    // call's canvas would hand the outer tile this tile's pixels.
    picture = hostsvc::newPicture(kTileSize, kTileSize, depth);
    if (!picture) {
      OutputDebugStringA("new sTilePic is nil\n");
      return;
    }
  } else {
    if (!sTilePic || sTilePicDepth != depth) {
      hostsvc::unlock(sTilePic);
      sTilePic = hostsvc::newPicture(kTileSize, kTileSize, depth);
      if (!sTilePic) OutputDebugStringA("new sTilePic is nil\n");
      sTilePicDepth = depth;
    }
    picture = sTilePic;
    if (!picture) return;
    hostsvc::lock(picture);  // held for the call, like a nested call's own picture
  }
  TilePicUse use;
  HostObject g = hostsvc::pictureGraphics(picture);
  if (!g) {
    OutputDebugStringA("g is nil\n");
    hostsvc::unlock(picture);
    return;
  }
  HDC canvas = hostsvc::graphicsDC(g);
  MemoryDC self(colorBitmap, "selfDC is nil\n");
  BitBlt(canvas, 0, 0, kTileSize, kTileSize, self, x, y, SRCCOPY);
  // The handler may paint a tile of this same bitmap, which needs it free
  // to select, or delete this bitmap.
  self.select(nullptr);
  gdiBusy = colorBits != nullptr;  // GDI read the tile and may not be done with it
  TileCall call{tileCalls, false};
  tileCalls = &call;

  handler(control, g, column, row);

  hostsvc::unlock(g);
  if (!call.bitmapGone) {
    tileCalls = call.outer;
    self.select(colorBitmap);
    const ControlBounds tile{lo16(y), lo16(x), add16(y, kTileSize), add16(x, kTileSize)};
    hostsvc::drawPicturePrimitive(self, picture, tile, 0);
    gdiBusy = colorBits != nullptr;
    self.close();
    noteHostDrawing(this, x, y, kTileSize, kTileSize);
  }
  hostsvc::unlock(picture);
}
