// Every off-screen image of a surface: a device-independent bitmap of one
// depth, optionally paired with a one-bit transparency mask (1 = white =
// transparent). Made by a Blitter; deleted by its owner through the virtual
// destructor, which deletes every GDI bitmap it holds.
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
  int32_t depth = 0;              // bits per pixel of colorBitmap: 8, 16, 24 or 32 (0: no section)
  HBITMAP colorBitmap = nullptr;  // none when GDI refused it
  uint8_t hasMask = 0;
  HBITMAP maskBitmap = nullptr;  // monochrome, same size, or none

  // The mask once more, one byte per pixel, made with it by
  // bitmapFromPicture: byte maskBytes[y * maskStride + x] is 0xFF where the
  // pixel is transparent and 0 where it is opaque, giving exactly the answers
  // of isOpaqueAt inside the bitmap, without a DC per pixel. Null when there
  // is no mask or the section could not be made: ask isOpaqueAt then.
  // Read-only; lives as long as the bitmap.
  HBITMAP maskByteBitmap = nullptr;  // 8-bit section holding maskBytes
  const uint8_t* maskBytes = nullptr;
  int32_t maskStride = 0;

  // The smallest rectangle that holds every opaque pixel, found with
  // maskBytes (right and bottom just outside; empty when none is opaque):
  // a masked copy leaves its destination as it is outside it. Unbounded
  // without maskBytes.
  int32_t opaqueLeft = 0, opaqueTop = 0, opaqueRight = INT32_MAX, opaqueBottom = INT32_MAX;

  // At depth 32 on the reference path, the colours once more at the depth of
  // the buffers it draws into (24), made with the mask by bitmapFromPicture,
  // so that the masked copy runs between two bitmaps of one format, with the
  // same results. Null when not made.
  HBITMAP paintBitmap = nullptr;

  // Made by a Blitter with direct pixels (null otherwise): the pixels of
  // colorBitmap and of a mask that is a 1-bit section (rows of
  // dibStride(width, 1) bytes, bit 7 first), which the raster core reads
  // and writes. `hostDC`: a memory DC holding colorBitmap
  // while a HostCopies lasts (`hostCopies`), from its first copy. `gdiBusy`: GDI has been given these pixels
  // since the library last touched them, and may not be done with them
  // before a GdiFlush.
  uint8_t* colorBits = nullptr;
  uint8_t* maskBits = nullptr;
  HDC hostDC = nullptr;
  bool hostCopies = false;
  bool gdiBusy = false;
  // At 32 bits, what the host drew since the library last touched the
  // pixels, whose fourth bytes are to be cleared (none: right <= left).
  int32_t hostLeft = 0, hostTop = 0, hostRight = 0, hostBottom = 0;

  ~SurfaceBitmap() override;

  // Lets the application's PaintTile handler draw the 64 x 64 tile whose
  // top-left pixel is (x, y) of this bitmap: the handler gets a graphics
  // object on the library's shared tile picture holding a copy of those
  // pixels, and what it draws comes back into this bitmap. Nothing happens
  // without a handler or without colorBitmap. The handler may call back into
  // any surface:
  // - a nested paintTile that needs the tile picture at another depth
  //   replaces the library's picture, while this call keeps its own lock on
  //   the picture it handed out and draws that one back;
  // - the handler may delete this very bitmap (say by closing the control
  //   that owns it, or by changing its Depth); this call then draws nothing
  //   back and touches nothing of the bitmap after the handler returns.
  //   The caller must do likewise: after paintTile returns, reload the bitmap
  //   from its owner (it may be gone or another one) and keep alive by its
  //   own lock anything else it goes on using, the control first.
  // No bitmap is selected into a DC while the handler runs.
  virtual void paintTile(PaintTileHandler handler, HostObject control, int32_t column, int32_t row, int32_t x,
                         int32_t y);
  // Moves the whole content by (dx, dy) in place; the uncovered strip keeps
  // its old pixels. The mask is not moved.
  virtual void shift(int16_t dx, int16_t dy);
  // True unless the mask pixel at (x, y) is white (transparent); true for
  // every point of a bitmap without a mask, and outside the mask.
  virtual bool isOpaqueAt(int16_t x, int16_t y);

  // The paintTile calls running on this bitmap, innermost first; the
  // destructor marks them so that they leave the bitmap alone.
  struct TileCall {
    TileCall* outer;
    bool bitmapGone;
  };
  TileCall* tileCalls = nullptr;
};

// The library's one tile canvas, shared by every surface and bitmap: a
// 64 x 64 host picture (the library holds one lock on it, for as long as it
// is loaded) and the depth it was made for (-1 before the first tile).
extern HostObject sTilePic;
extern int32_t sTilePicDepth;
