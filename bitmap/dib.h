// The GDI primitives under every bitmap operation.
#pragma once

#include <stdint.h>

#include "platform/win32.h"

// A top-down DIB section of the given size and depth (depth 8 with the fixed
// 6 x 6 x 6 palette); null when GDI refuses it.
HBITMAP createDibSection(int32_t width, int32_t height, int32_t depth);

// Copies a rectangle between two GDI bitmaps with a raster operation, each
// selected into a memory DC made and deleted for the call. Reports a DC that
// cannot be made with "srcDC is nil" / "destDC is nil" and goes on.
void rasterCopy(HBITMAP source, int32_t sx, int32_t sy, int32_t width, int32_t height, HBITMAP destination,
                int32_t dx, int32_t dy, DWORD rop);

// The depth-8 palette entry i as 0x00RRGGBB (entries 216..255 black).
uint32_t paletteColor(int index);
