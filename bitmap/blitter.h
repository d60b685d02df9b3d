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
  // With direct pixels the bitmaps it makes keep the pixel pointers of their
  // sections, and the copies between them (plain and masked copies, tile
  // copies, shifts, mask pixel tests, the making of masks) are made in those
  // pixels by the raster core, with GDI's rules; GDI is called only where the
  // host is involved: the host drawing a picture into a bitmap and the copy
  // onto the control. Without them every operation is made with GDI calls,
  // a memory DC made and deleted for each: the reference path.
  // The default is direct pixels unless the environment variable
  // KV_REFERENCE_GDI is 1 (read once, when the first Blitter is made).
  Blitter();
  explicit Blitter(bool directPixels) : directPixels(directPixels) {}
  bool directPixels;  // for the bitmaps made from now on

  // The depth of the buffers made for a surface depth: depths above 24 give
  // 24 on the reference path and 32 with direct pixels, where a copy onto a
  // 32-bit window then converts nothing (and the host's pictures at depth
  // 32 need no second copy at 24); the window gets the same pixels.
  int32_t bufferDepth(int32_t depth) const { return depth <= 24 ? depth : directPixels ? 32 : 24; }
  // A blank (black) bitmap at bufferDepth(depth). None when no memory.
  SurfaceBitmap* newBitmap(int16_t width, int16_t height, int16_t depth);
  // The same at exactly `depth`.
  SurfaceBitmap* makeBitmap(int32_t width, int32_t height, int32_t depth);
  // A bitmap of the picture's size and pixels at `depth` (32 stays 32); with
  // `withMask`, white pixels become transparent (mask 1, colour black).
  // The picture's description is locked for the whole operation.
  SurfaceBitmap* bitmapFromPicture(HostObject picture, int16_t depth, uint8_t withMask);
  // The control's graphics with its origin and size read now. None when no memory.
  GraphicsTarget* newGraphicsTarget(HostObject control);

  // Copies a rectangle: through the source's mask when it has one
  // (destination unchanged where transparent), else a plain copy. A width or
  // height of 0 or less copies nothing.
  void copy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height, SurfaceBitmap* destination,
            int32_t dx, int32_t dy);
  // Fills the destination rectangle with the source repeated in both
  // directions from source position (sx, sy) taken modulo its size.
  void tileCopy(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                SurfaceBitmap* destination, int32_t dx, int32_t dy);
  // Copies a rectangle of the source's pixels onto the control, (dx, dy)
  // relative to the control's top-left corner. Not clipped to the control.
  void copyToTarget(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                    GraphicsTarget* target, int32_t dx, int32_t dy);
};
