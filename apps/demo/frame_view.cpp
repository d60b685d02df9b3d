/*
 * Finds the top row and the row step of a window's 32-bit pixels, so that callers read downwards
 * whichever way the bitmap is stored.
 */
#include "apps/demo/frame_view.h"

namespace demo {

FrameView windowFrame(const host::Runtime& rt, HostObject window) {
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section.
  if (GetObjectA(rt.windowBitmap(window), sizeof(ds), &ds) != int(sizeof(ds))) return {};
  if (!ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32) return {};
  FrameView v;
  v.width = ds.dsBm.bmWidth;
  v.height = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
  v.stride = ds.dsBm.bmWidthBytes;
  v.bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  if (ds.dsBmih.biHeight > 0) {  // bottom-up: the top row is the last in memory
    v.bits += intptr_t(v.height - 1) * v.stride;
    v.stride = -v.stride;
  }
  return v;
}

}  // namespace demo
