// Inside the stand-in's GDI: the bitmap and device-context records, their
// handle tables and the counters of the device interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>

#include "platform/handle_table.h"
#include "platform/win32.h"
#include "raster/raster.h"

namespace kv {

struct FreeDeleter {
  void operator()(uint8_t* p) const;
};

// A bitmap: a DIB section, a monochrome bitmap from CreateBitmap, or the
// stock 1 x 1 bitmap that a fresh memory DC holds (which has no pixels).
// What every selection and copy reads comes first, on the cache line of
// the handle table's checks; the colour tables last.
struct Bitmap {
  PixelFormat format = PixelFormat::Mono;
  bool isDib = false;
  bool stock = false;
  int bitsPerPixel = 1;
  int width = 0;
  int height = 0;
  int stride = 0;              // bytes per stored row
  uint8_t* row0 = nullptr;     // the top row
  ptrdiff_t pitch = 0;         // from a row to the one below it; negative when bottom-up
  uintptr_t selectedInto = 0;  // the DC that holds it, 0 when none
  bool cubeColors = false;     // at 8 bits: the table is the 6 x 6 x 6 colour cube (see cubeColor)
  std::unique_ptr<uint8_t, FreeDeleter> pixels;
  std::shared_ptr<const PaletteMatch> match;  // at 8 bits, made when first needed
  BITMAPINFOHEADER header{};                  // DIB sections only, as GetObjectA reports it
  // Colours of the pixel values at 1 and 8 bits, 0x00RRGGBB.
  std::array<uint32_t, 256> colorValues{};

  uint8_t* row(int y) const { return row0 + pitch * y; }
  // Its pixels as the raster core sees them (the lookup as far as made).
  Raster view() const {
    Raster r;
    r.format = format;
    r.bitsPerPixel = bitsPerPixel;
    r.width = width;
    r.height = height;
    r.stride = stride;
    r.row0 = row0;
    r.pitch = pitch;
    r.colorValues = colorValues.data();
    r.cubeColors = cubeColors;
    r.match = match.get();
    return r;
  }
};

struct DeviceContext {
  uintptr_t bitmap = 0;
  COLORREF background = 0x00FFFFFFu;
  COLORREF text = 0;
};

struct GdiState {
  HandleTable<Bitmap> bitmaps{HandleKind::Bitmap};
  HandleTable<DeviceContext> dcs{HandleKind::DeviceContext};
  uintptr_t stockBitmap = 0;
  int failBitmapCreations = 0;
  int failDCCreations = 0;
  uint64_t dcCreations = 0;
  uint64_t blitCount = 0;
  bool fastPaths = true;
  VectorUse vectors = VectorUse::Wide;  // None whenever fastPaths is off
};

// Made with its stock bitmap when the library loads, before any code that
// links it runs; every GDI call starts here, several times over.
extern GdiState gGdiState;
inline GdiState& gdi() { return gGdiState; }

inline uintptr_t handleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
inline HBITMAP bitmapHandle(uintptr_t value) { return reinterpret_cast<HBITMAP>(value); }
inline HDC dcHandle(uintptr_t value) { return reinterpret_cast<HDC>(value); }

inline Bitmap* findBitmap(HGDIOBJ object) { return gdi().bitmaps.find(handleValue(object)); }
inline DeviceContext* findDC(HDC dc) { return gdi().dcs.find(handleValue(dc)); }

// The bitmap selected into `dc`, null for the stock bitmap. A DC's bitmap is
// live: a selected bitmap cannot be deleted.
inline Bitmap* pixelsOf(const DeviceContext& dc) {
  GdiState& g = gdi();
  return dc.bitmap == g.stockBitmap ? nullptr : &g.bitmaps.held(dc.bitmap);
}

// The nearest-entry lookup of an 8-bit bitmap's colour table, made when
// first asked for; null when no memory can be had for it.
const PaletteMatch* makeMatch(Bitmap& bitmap);
inline const PaletteMatch* matchOf(Bitmap& bitmap) { return bitmap.match ? bitmap.match.get() : makeMatch(bitmap); }

// A colour as a pixel value of `bitmap` (text and background colours,
// SetPixel); at 8 bits entry 0 when the lookup cannot be made.
uint32_t colorToPixel(COLORREF color, Bitmap& bitmap);
// A pixel value of `bitmap` as a colour (GetPixel).
COLORREF pixelToColor(uint32_t pixel, const Bitmap& bitmap);

}  // namespace kv
