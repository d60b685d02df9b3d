// The DIB sections behind pictures and window framebuffers.

#include <string.h>

#include "host/host_impl.h"

namespace host {

// `out` is emptied first and filled only on success, so after a failure destroyDib finds nothing
// to free. The depth is taken as given.
bool Runtime::Impl::createDib(int32_t width, int32_t height, int32_t depth, Dib& out, std::string& why) {
  out = Dib{};
  if (width <= 0 || height <= 0) {
    why = "the width and the height must be at least 1";
    return false;
  }
  // BITMAPINFO declares room for one colour; an 8-bit bitmap needs 256 behind the header.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(depth);
  info.header.biCompression = BI_RGB;
  if (depth == 8) memcpy(info.colors, palette8(), sizeof(info.colors));
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    why = "CreateDIBSection gave no bitmap";
    return false;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    why = "CreateCompatibleDC gave no memory DC";
    return false;
  }
  out.bitmap = bitmap;
  out.dc = dc;
  // The DC's former bitmap is kept because destroyDib must select it back.
  out.previous = SelectObject(dc, bitmap);
  out.raster = Raster{static_cast<uint8_t*>(bits), width, height, depth, rowBytesFor(width, depth)};
  ++ownedGdi;
  ++ownedDCs;
  return true;
}

void Runtime::Impl::destroyDib(Dib& dib) {
  if (dib.dc) {
    // A bitmap still selected in a DC cannot be deleted, so it is swapped out before either object
    // goes.
    SelectObject(dib.dc, dib.previous);
    DeleteDC(dib.dc);
    --ownedDCs;
  }
  if (dib.bitmap) {
    DeleteObject(dib.bitmap);
    --ownedGdi;
  }
  // Cleared handles make a second call do nothing.
  dib = Dib{};
}

}  // namespace host
