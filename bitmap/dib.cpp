#include "bitmap/dib.h"

namespace {

struct DibHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

const RGBQUAD* palette() {
  static const struct Table {
    RGBQUAD entries[256];
    Table() : entries{} {
      for (int i = 0; i < 256; ++i) {
        const uint32_t c = paletteColor(i);
        entries[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
      }
    }
  } table;
  return table.entries;
}

}  // namespace

uint32_t paletteColor(int index) { return kv::cubeColor(index); }

HBITMAP createDibSection(int32_t width, int32_t height, int32_t depth, void** bits) {
  DibHeader dib{};
  dib.header.biSize = sizeof(BITMAPINFOHEADER);
  dib.header.biWidth = width;
  dib.header.biHeight = -height;  // rows top-down
  dib.header.biPlanes = 1;
  dib.header.biBitCount = WORD(depth);
  dib.header.biCompression = BI_RGB;
  if (depth == 8) {
    const RGBQUAD* entries = palette();
    for (int i = 0; i < 256; ++i) dib.colors[i] = entries[i];
  } else if (depth == 1) {
    dib.colors[1] = RGBQUAD{255, 255, 255, 0};  // 0 black, 1 white, as a monochrome bitmap
  }
  void* pixels = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = bitmap ? pixels : nullptr;
  return bitmap;
}

namespace {

// A memory DC holding `bitmap` (if any), with `original` the bitmap it
// held; none, reported as `failure`, when no DC can be made.
HDC openDC(HBITMAP bitmap, HGDIOBJ& original, const char* failure) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc)
    OutputDebugStringA(failure);
  else if (bitmap)
    original = SelectObject(dc, bitmap);
  return dc;
}

void closeDC(HDC dc, HGDIOBJ original) {
  if (!dc) return;
  if (original) SelectObject(dc, original);
  DeleteDC(dc);
}

}  // namespace

MemoryDC::MemoryDC(HBITMAP bitmap, const char* failure, bool make) : dc_(nullptr) {
  if (make) dc_ = openDC(bitmap, original_, failure);
}

MemoryDC::~MemoryDC() { closeDC(dc_, original_); }

void MemoryDC::close() {
  if (dc_) DeleteDC(dc_);
  dc_ = nullptr;
}

HDC MemoryDC::release() {
  HDC dc = dc_;
  dc_ = nullptr;
  return dc;
}

void MemoryDC::select(HBITMAP bitmap) {
  if (!dc_) return;
  if (!bitmap) {
    if (original_) SelectObject(dc_, original_);
    original_ = nullptr;
    return;
  }
  HGDIOBJ previous = SelectObject(dc_, bitmap);
  if (!original_) original_ = previous;
}

// The calls of two MemoryDCs around the BitBlt, without the objects: the
// GDI calls may unwind, and the objects would keep their fields in memory for it.
bool rasterCopy(HBITMAP source, int32_t sx, int32_t sy, int32_t width, int32_t height, HBITMAP destination, int32_t dx,
                int32_t dy, DWORD rop) {
  if (!source || !destination) return false;
  HGDIOBJ srcOriginal = nullptr, destOriginal = nullptr;
  HDC src = openDC(source, srcOriginal, "srcDC is nil");
  HDC dest = openDC(destination, destOriginal, "destDC is nil");
  const BOOL done = BitBlt(dest, dx, dy, width, height, src, sx, sy, rop);
  // The source gets its bitmap back; the destination is deleted holding
  // its own, which lets the bitmap go with it.
  if (dest) DeleteDC(dest);
  closeDC(src, srcOriginal);
  return done != FALSE;
}
