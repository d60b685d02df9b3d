// Every off-screen image of a surface: a device-independent bitmap of one
// depth, optionally paired with a one-bit transparency mask (1 = white =
// transparent). Made by a Blitter; deleted by its owner through the virtual
// destructor, which deletes both GDI bitmaps.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

class BitmapBase {
 public:
  virtual ~BitmapBase() = default;
};

class SurfaceBitmap : public BitmapBase {
 public:
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;           // bits per pixel of colorBitmap: 8, 16, 24 or 32 (0: no section)
  HBITMAP colorBitmap = nullptr;  // none when GDI refused it
  uint8_t hasMask = 0;
  HBITMAP maskBitmap = nullptr;   // monochrome, same size, or none

  ~SurfaceBitmap() override;

  // Lets the application's PaintTile handler draw the 64 x 64 tile whose
  // top-left pixel is (x, y) of this bitmap: the handler gets a graphics
  // object on the library's shared tile picture holding a copy of those
  // pixels, and what it draws comes back into this bitmap. Nothing happens
  // without a handler. The handler may call back into any surface.
  virtual void paintTile(PaintTileHandler handler, HostObject control, int32_t column, int32_t row,
                         int32_t x, int32_t y);
  // Moves the whole content by (dx, dy) in place; the uncovered strip keeps
  // its old pixels. The mask is not moved.
  virtual void shift(int16_t dx, int16_t dy);
  // True unless the mask pixel at (x, y) is white (transparent); true for
  // every point of a bitmap without a mask, and outside the mask.
  virtual bool isOpaqueAt(int16_t x, int16_t y);
};
