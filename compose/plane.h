// The 16-bit plane of a surface's rectangle tests (the composition's overlap
// tests, the collision pass's boxes): world coordinates taken relative to a
// point near the view, so that the rectangles of sprites near the view never
// wrap, wherever the view lies in the 32-bit world. The point is a multiple
// of 16384 within 8192 of the view's centre, so it moves only when the view
// has moved far; it is (0, 0) while the centre lies within -8192..8191,
// where the plane is the world's own low 16 bits.
#pragma once

#include <stdint.h>

#include "bitmap/surface_bitmap.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

struct Plane {
  int32_t x = 0, y = 0;
};

inline int32_t planeAxis(int32_t scroll, int32_t extent) {
  return int32_t(uint32_t(add32(scroll, extent / 2 + 8192)) & ~uint32_t(16383));
}

inline Plane planeOf(const SurfaceData* surface) {
  const SurfaceBitmap* screen = surface->screenBuffer;
  return {planeAxis(surface->scrollX, screen ? screen->width : 0),
          planeAxis(surface->scrollY, screen ? screen->height : 0)};
}
