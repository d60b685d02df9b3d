// The stateless object through which a surface makes and copies bitmaps.
// Each surface owns one (made when the control opens, deleted when it
// closes). All copies clip to the destination; a rectangle that reaches
// outside the source copies only the part inside it.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

class SurfaceBitmap;
class GraphicsTarget;

class Blitter {
 public:
  // A blank (black) bitmap; depths above 24 give 24. None when no memory.
  SurfaceBitmap* newBitmap(int16_t width, int16_t height, int16_t depth);
  // A bitmap of the picture's size and pixels at `depth` (32 stays 32); with
  // `withMask`, white pixels become transparent (mask 1, colour black).
  // The picture's description is locked for the whole operation.
  SurfaceBitmap* bitmapFromPicture(HostObject picture, int16_t depth, uint8_t withMask);
  // The control's graphics with its origin and size read now. None when no memory.
  GraphicsTarget* newGraphicsTarget(HostObject control);

  // Copies a rectangle: through the source's mask when it has one
  // (destination unchanged where transparent), else a plain copy.
  void copy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
            SurfaceBitmap* destination, int32_t dx, int32_t dy);
  // Fills the destination rectangle with the source repeated in both
  // directions from source position (sx, sy) taken modulo its size.
  void tileCopy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                SurfaceBitmap* destination, int32_t dx, int32_t dy);
  // Copies a rectangle of the source's pixels onto the control, (dx, dy)
  // relative to the control's top-left corner. Not clipped to the control.
  void copyToTarget(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                    GraphicsTarget* target, int32_t dx, int32_t dy);
};
