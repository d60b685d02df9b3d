// Single pixels: GetPixel, SetPixel and the colour of a pixel value.
#include "platform/gdi.h"
#include "platform/win32.h"
#include "raster/colors.h"
#include "raster/pixel_access.h"

namespace kv {

// Reads and writes one pixel of the bitmap selected into a DC. GetPixel and SetPixel find the
// target through pixelTarget, then convert between COLORREF and pixel value with the raster core,
// which sees the bitmap through view().
uint32_t colorToPixel(COLORREF color, Bitmap& bitmap) {
  // Must come before view(), which copies the lookup pointer as it then stands.
  if (bitmap.format == PixelFormat::Index8) matchOf(bitmap);
  return kv::colorToPixel(uint32_t{color}, bitmap.view());
}

COLORREF pixelToColor(uint32_t pixel, const Bitmap& bitmap) { return kv::pixelToColor(pixel, bitmap.view()); }

}  // namespace kv

using namespace kv;

namespace {

Bitmap* pixelTarget(HDC dc, int x, int y) {
  const DeviceContext* record = findDC(dc);
  Bitmap* b = record ? pixelsOf(*record) : nullptr;
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return nullptr;
  return b;
}

}  // namespace

extern "C" {

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  const Bitmap* b = pixelTarget(dc, x, y);
  return b ? pixelToColor(readPixel(b->view(), x, y), *b) : CLR_INVALID;
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  Bitmap* b = pixelTarget(dc, x, y);
  if (!b) return CLR_INVALID;
  const uint32_t pixel = colorToPixel(color, *b);
  writePixel(b->view(), x, y, pixel);
  // Answers the colour as stored, which may differ from the one asked for.
  return pixelToColor(pixel, *b);
}

}  // extern "C"
