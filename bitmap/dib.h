// The GDI primitives under every bitmap operation.
#pragma once

#include <stdint.h>

#include "platform/win32.h"

// A top-down DIB section of the given size and depth (depth 8 with the fixed
// 6 x 6 x 6 palette); null when GDI refuses it. With `bits`, also gives the
// section's first row; rows are dibStride(width, depth) bytes apart. Touch
// the bits only after GdiFlush().
HBITMAP createDibSection(int32_t width, int32_t height, int32_t depth, void** bits = nullptr);
// Bytes per row of a DIB of that width and depth (rounded up to 4).
int32_t dibStride(int32_t width, int32_t depth);

// Copies a rectangle between two GDI bitmaps with a raster operation, each
// selected into a memory DC made and deleted for the call. Reports a DC that
// cannot be made with "srcDC is nil" / "destDC is nil" and goes on. Does
// nothing when either bitmap is none. True when the BitBlt was done.
bool rasterCopy(HBITMAP source, int32_t sx, int32_t sy, int32_t width, int32_t height, HBITMAP destination,
                int32_t dx, int32_t dy, DWORD rop);

// rasterCopy with MaskBlt in place of BitBlt: the mask (a monochrome bitmap,
// placed over the source) chooses rop's foreground or background operation
// at each pixel. With no mask, rasterCopy with rop.
bool maskedCopy(HBITMAP source, HBITMAP mask, int32_t sx, int32_t sy, int32_t width, int32_t height,
                HBITMAP destination, int32_t dx, int32_t dy, DWORD rop);

// The depth-8 palette entry i as 0x00RRGGBB (entries 216..255 black).
uint32_t paletteColor(int index);

// A memory DC for the length of one operation, with `bitmap` selected
// (none: nothing selected). When the DC cannot be made, `failure` goes to the
// debugger output and the DC is null, so every GDI call on it fails. The
// destructor puts the DC's own bitmap back and deletes the DC.
class MemoryDC {
 public:
  MemoryDC(HBITMAP bitmap, const char* failure);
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
