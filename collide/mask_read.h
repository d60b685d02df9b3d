// Reading a sprite bitmap's mask without a device context: the collision
// test reads up to two mask pixels per pixel of an overlap.
#pragma once

#include <stdint.h>

#include "bitmap/surface_bitmap.h"

// True when the bitmap's mask can be read from its mask bytes.
inline bool hasMaskBytes(const SurfaceBitmap* bitmap) { return bitmap->maskBitmap && bitmap->maskBytes; }

// The answer of isOpaqueAt(x, y), read from the mask bytes (hasMaskBytes
// must hold): a point outside the mask counts as opaque.
inline bool maskBytesOpaqueAt(const SurfaceBitmap* bitmap, int16_t x, int16_t y) {
  if (x < 0 || x >= bitmap->width || y < 0 || y >= bitmap->height) return true;
  return bitmap->maskBytes[y * bitmap->maskStride + x] == 0;
}
