// Placeholders until the bitmap layer lands; replaced file by file.
#include "bitmap/blitter.h"
#include "bitmap/dib.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"

SurfaceBitmap::~SurfaceBitmap() {}
void SurfaceBitmap::paintTile(PaintTileHandler, HostObject, int32_t, int32_t, int32_t, int32_t) {}
void SurfaceBitmap::shift(int16_t, int16_t) {}
// The answer a bitmap without a mask gives for every point.
bool SurfaceBitmap::isOpaqueAt(int16_t, int16_t) { return true; }
// Targets from newGraphicsTarget below need no unlock: it makes none and takes no graphics.
GraphicsTarget::~GraphicsTarget() {}
// Null is also the result when memory runs out, so a caller that handles that case needs nothing
// more here.
SurfaceBitmap* Blitter::newBitmap(int16_t, int16_t, int16_t) { return nullptr; }
SurfaceBitmap* Blitter::bitmapFromPicture(HostObject, int16_t, uint8_t) { return nullptr; }
GraphicsTarget* Blitter::newGraphicsTarget(HostObject) { return nullptr; }
void Blitter::copy(SurfaceBitmap*, int32_t, int32_t, int32_t, int32_t, SurfaceBitmap*, int32_t, int32_t) {}
void Blitter::tileCopy(SurfaceBitmap*, int32_t, int32_t, int32_t, int32_t, SurfaceBitmap*, int32_t, int32_t) {}
void Blitter::copyToTarget(SurfaceBitmap*, int32_t, int32_t, int32_t, int32_t, GraphicsTarget*, int32_t, int32_t) {}
