// Single pixels: GetPixel, SetPixel and the colour of a pixel value.
#include "platform/gdi.h"
#include "platform/palette_match.h"
#include "platform/pixel_access.h"
#include "platform/pixel_rules.h"
#include "platform/win32.h"

namespace kv {

// Converts between colours and the pixel values of each format, and reads or writes one pixel
// through a DC. GetPixel and SetPixel both go through pixelTarget, which finds the bitmap and
// checks the coordinates before any pixel memory is touched.
uint32_t colorToPixel(COLORREF color, Bitmap& bitmap) {
  const uint32_t rgb = colorRefToRgb(color & 0x00FFFFFFu);
  switch (bitmap.format) {
    case PixelFormat::Mono: {
      // The nearer of the two table colours, the first winning a tie.
      auto distance = [rgb](uint32_t c) {
        const int dr = int((rgb >> 16) & 255) - int((c >> 16) & 255);
        const int dg = int((rgb >> 8) & 255) - int((c >> 8) & 255);
        const int db = int(rgb & 255) - int(c & 255);
        return dr * dr + dg * dg + db * db;
      };
      // With a black and white table, grey 128 is 3 * 127 * 127 from white and 3 * 128 * 128 from
      // black, so it gives 1; grey 127 gives 0.
      return distance(bitmap.colorValues[1]) < distance(bitmap.colorValues[0]) ? 1u : 0u;
    }
    case PixelFormat::Index8: {
      const PaletteMatch* m = matchOf(bitmap);
      // Colours that share a 5-5-5 value get the same entry.
      return m ? m->nearest[rgbTo555(rgb)] : 0u;
    }
    case PixelFormat::Rgb555:
      return rgbTo555(rgb);
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
      break;
  }
  return rgb;
}

COLORREF pixelToColor(uint32_t pixel, const Bitmap& bitmap) {
  switch (bitmap.format) {
    case PixelFormat::Mono:
    case PixelFormat::Index8:
      // The mask keeps the index inside the 256 entries.
      return rgbToColorRef(bitmap.colorValues[pixel & 255u]);
    case PixelFormat::Rgb555:
      return rgbToColorRef(rgbFrom555(pixel));
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
      break;
  }
  return rgbToColorRef(pixel & 0x00FFFFFFu);
}

}  // namespace kv

using namespace kv;

namespace {

// Null for an unknown DC, for one holding the stock bitmap, which has no pixels, and for a point
// outside.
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
  return b ? pixelToColor(readPixel(*b, x, y), *b) : CLR_INVALID;
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  Bitmap* b = pixelTarget(dc, x, y);
  if (!b) return CLR_INVALID;
  const uint32_t pixel = colorToPixel(color, *b);
  writePixel(*b, x, y, pixel);
  // Answers the colour actually stored, which may differ from the one asked for.
  return pixelToColor(pixel, *b);
}

}  // extern "C"
