// Bitmaps: DIB sections, monochrome bitmaps, their deletion and description.
#include <stdlib.h>
#include <string.h>

#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/win32.h"
#include "raster/palette_match.h"

namespace kv {

// Creates, deletes and describes the bitmap records held in the handle table of gGdiState.
// CreateDIBSection and CreateBitmap check the request, fill a local Bitmap, give it zeroed pixels
// and move it into the table, so a failure part way frees what was built. DeleteObject refuses a
// bitmap while a DC holds it. The stock bitmap enters the table when the global is initialised and
// is never removed.
void FreeDeleter::operator()(uint8_t* p) const { free(p); }

namespace {

// Works on a local state, since gdi() would answer the global that is still being initialised. The
// stock bitmap keeps a null row0, so nothing may read its pixels.
GdiState makeGdiState() {
  GdiState s;
  Bitmap stock;
  stock.width = 1;
  stock.height = 1;
  stock.stride = 2;
  stock.stock = true;
  s.stockBitmap = s.bitmaps.add(std::move(stock));
  return s;
}

}  // namespace

GdiState gGdiState = makeGdiState();

// A null result is stored too, so the next matchOf tries again.
const PaletteMatch* makeMatch(Bitmap& bitmap) {
  bitmap.match = paletteMatchFor(bitmap.colorValues);
  return bitmap.match.get();
}

namespace {

// Largest pixel store we hand out; keeps every byte offset within 32 bits.
constexpr int64_t kMaxBytes = 0x40000000;

// Counts down the failures set by kvFailBitmapCreations: after a 2, the next two creations fail,
// whichever of the two functions is called.
bool consumeFault() {
  GdiState& g = gdi();
  if (g.failBitmapCreations <= 0) return false;
  --g.failBitmapCreations;
  return true;
}

void setColors(Bitmap& b, const RGBQUAD* colors, int count) {
  for (int i = 0; i < count; ++i) {
    // RGBQUAD stores blue first: the bytes 10 20 30 (hex) become 0x00302010. The reserved byte is
    // dropped.
    b.colorValues[i] = (uint32_t{colors[i].rgbRed} << 16) | (uint32_t{colors[i].rgbGreen} << 8) | colors[i].rgbBlue;
  }
}

// Allocates zeroed rows; false when the size is too large or memory is short.
// Pixels start on a cache line: two bitmaps made one after the other would
// otherwise sit 16 bytes apart modulo the page size, where the C library's
// memmove between them runs at a tenth of its speed.
bool allocatePixels(Bitmap& b, int64_t stride, int64_t height, bool bottomUp) {
  const int64_t bytes = stride * height;
  if (bytes > kMaxBytes) return false;
  // aligned_alloc wants a multiple of the alignment: 100 bytes become 128.
  const size_t size = (static_cast<size_t>(bytes) + 63) & ~size_t{63};
  b.pixels.reset(static_cast<uint8_t*>(aligned_alloc(64, size)));
  if (!b.pixels) return false;
  memset(b.pixels.get(), 0, size);
  b.stride = static_cast<int>(stride);
  b.height = static_cast<int>(height);
  b.pitch = bottomUp ? -b.stride : b.stride;
  // With a stride of 8 and 3 rows, a bottom-up bitmap has row0 at offset 16 and a pitch of -8, so
  // rows 0, 1 and 2 lie at 16, 8 and 0.
  b.row0 = b.pixels.get() + (bottomUp ? bytes - stride : 0);
  return true;
}

HBITMAP addBitmap(Bitmap&& b) { return bitmapHandle(gdi().bitmaps.add(std::move(b))); }

}  // namespace

}  // namespace kv

using namespace kv;

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared before any check, so the caller finds null after every failure.
  if (bits) *bits = nullptr;
  // The fault comes first: a planned failure is used up even by a call whose arguments are bad.
  if (consumeFault() || !info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int depth = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
      h.biCompression != BI_RGB || (depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
    return nullptr;
  }
  const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
  // Rows are whole 32-bit words: 3 pixels at 24 bits are 72 bits, rounded up to 3 words or 12
  // bytes.
  const int64_t stride = (int64_t{h.biWidth} * depth + 31) / 32 * 4;
  Bitmap b;
  b.format = formatOfDepth(depth);
  b.bitsPerPixel = depth;
  b.width = h.biWidth;
  b.isDib = true;
  b.header = h;
  b.header.biSize = sizeof(BITMAPINFOHEADER);
  if (depth <= 8) {
    const uint32_t entries = 1u << depth;
    // 0 means a full table, and a larger count is cut to it: at 8 bits, 16 reads 16 colours but
    // 300 reads 256. Entries not given stay black.
    const uint32_t count = h.biClrUsed == 0 || h.biClrUsed > entries ? entries : h.biClrUsed;
    // The table follows the caller's header, which may be longer than BITMAPINFOHEADER, so biSize
    // gives its start.
    setColors(b, reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize),
              static_cast<int>(count));
    if (depth == 8) {
      b.cubeColors = true;
      for (int i = 0; i < 256; ++i) b.cubeColors = b.cubeColors && b.colorValues[i] == cubeColor(i);
    }
  }
  if (!allocatePixels(b, stride, height, h.biHeight > 0)) return nullptr;
  b.header.biSizeImage = static_cast<DWORD>(stride * height);
  // Taken before the move empties b. The pixel block itself stays put, even when the table grows.
  uint8_t* pixels = b.pixels.get();
  HBITMAP handle = addBitmap(std::move(b));
  if (handle && bits) *bits = pixels;
  return handle;
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (consumeFault() || planes != 1 || bitsPerPixel != 1 || width < 0 || height < 0) return nullptr;
  // An empty size answers the shared stock bitmap, so no new record is made.
  if (width == 0 || height == 0) return bitmapHandle(gdi().stockBitmap);
  // Rows of a monochrome bitmap are whole 16-bit words.
  const int64_t stride = (int64_t{width} + 15) / 16 * 2;
  Bitmap b;
  b.width = width;
  setColors(b, std::array<RGBQUAD, 2>{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}.data(), 2);
  if (!allocatePixels(b, stride, height, false)) return nullptr;
  // The caller's rows must have this same 16-bit padding, top row first: 17 pixels take 4 bytes.
  if (bits) memcpy(b.pixels.get(), bits, static_cast<size_t>(stride * height));
  return addBitmap(std::move(b));
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  GdiState& g = gdi();
  Bitmap* b = findBitmap(object);
  if (!b || b->selectedInto) return FALSE;
  // Reported as deleted but kept, since every DC falls back on it.
  if (b->stock) return TRUE;
  return g.bitmaps.remove(handleValue(object));
}

int WINAPI GetObjectA(HGDIOBJ object, int size, void* out) {
  const Bitmap* b = findBitmap(object);
  if (!b) return 0;
  const int needed = b->isDib ? int{sizeof(DIBSECTION)} : int{sizeof(BITMAP)};
  if (!out) return needed;
  if (size < int{sizeof(BITMAP)}) return 0;
  BITMAP bm{};
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  bm.bmWidthBytes = b->stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
  // The start of the store, which is the bottom row of a bottom-up bitmap.
  bm.bmBits = b->isDib ? b->pixels.get() : nullptr;
  // A buffer too small for a DIBSECTION still gets the plain BITMAP part.
  if (!b->isDib || size < int{sizeof(DIBSECTION)}) {
    memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  DIBSECTION ds{};
  ds.dsBm = bm;
  ds.dsBmih = b->header;
  if (b->format == PixelFormat::Rgb555) {
    ds.dsBitfields[0] = 0x7C00;
    ds.dsBitfields[1] = 0x03E0;
    ds.dsBitfields[2] = 0x001F;
  } else if (b->format == PixelFormat::Bgrx32) {
    ds.dsBitfields[0] = 0xFF0000;
    ds.dsBitfields[1] = 0x00FF00;
    ds.dsBitfields[2] = 0x0000FF;
  }
  memcpy(out, &ds, sizeof ds);
  return sizeof(DIBSECTION);
}

// The stock bitmap is left out of the count.
int kvLiveGdiObjects(void) { return gdi().bitmaps.live() - 1; }

void kvFailBitmapCreations(int n) { gdi().failBitmapCreations = n > 0 ? n : 0; }

}  // extern "C"
