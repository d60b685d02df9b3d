// The GDI primitives under every bitmap operation.
#pragma once

#include <stdint.h>

#include "platform/win32.h"
#include "raster/raster.h"

using kv::dibStride;

// A top-down DIB section of the given size and depth (depth 8 with the fixed
// 6 x 6 x 6 palette, depth 1 with black and white); null when GDI refuses it. With `bits`, also gives the
// section's first row; rows are dibStride(width, depth) bytes apart. Touch
// the bits only after GdiFlush().
HBITMAP createDibSection(int32_t width, int32_t height, int32_t depth, void** bits = nullptr);

// Copies a rectangle between two GDI bitmaps with a raster operation, each
// selected into a memory DC made and deleted for the call. Reports a DC that
// cannot be made with "srcDC is nil" / "destDC is nil" and goes on. Does
// nothing when either bitmap is none. True when the BitBlt was done.
bool rasterCopy(HBITMAP source, int32_t sx, int32_t sy, int32_t width, int32_t height, HBITMAP destination, int32_t dx,
                int32_t dy, DWORD rop);

// The depth-8 palette entry i as 0x00RRGGBB (entries 216..255 black).
uint32_t paletteColor(int index);

// A memory DC for the length of one operation, with `bitmap` selected
// (none: nothing selected). When the DC cannot be made, `failure` goes to the
// debugger output and the DC is null, so every GDI call on it fails. The
// destructor puts the DC's own bitmap back and deletes the DC.
class MemoryDC {
 public:
  // With `make` false there is no DC (and no message): a DC not needed.
  MemoryDC(HBITMAP bitmap, const char* failure, bool make = true);
  // Takes the DC: it stays with `bitmap` selected and is the caller's to delete.
  HDC release();
  // Deletes the DC now, holding whatever it holds (the bitmap goes free with it).
  void close();
  ~MemoryDC();
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;

  operator HDC() const { return dc_; }
  // Selects `bitmap` (none: the DC's own bitmap again).
  void select(HBITMAP bitmap);

 private:
  HDC dc_;
  HGDIOBJ original_ = nullptr;
};
