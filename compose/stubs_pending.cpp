// Placeholders until the composition lands; replaced file by file.
#include "compose/buffers.h"
#include "compose/compose.h"
#include "compose/scroll.h"

void checkBufferSize(SurfaceData*) {}
// Builds nothing, so a surface without a background buffer still has none afterwards; scrollView()
// in scroll.cpp then moves only scrollX and scrollY.
void rebuildBuffers(SurfaceData*) {}
void paintWholeBackground(SurfaceData*) {}
void paintBackgroundRegion(SurfaceData*, int32_t, int32_t, int32_t, int32_t) {}
void markDirty(SurfaceData*, int16_t, int16_t, int16_t, int16_t) {}
// The input comes back undivided: 130 gives 130.
int32_t tileIndex(int32_t v) { return v; }
int16_t cellIndex(int16_t v) { return v; }
void composeFrame(SurfaceData*) {}
void eraseSprite(SurfaceData*, SpriteData*) {}
void drawSprite(SurfaceData*, SpriteData*) {}
void markForRedraw(SurfaceData*, SpriteData*) {}
// Both overlap tests answer false without reading their pointers, even for a sprite paired with
// itself.
bool spritesOverlap(const SpriteData*, const SpriteData*) { return false; }
bool drawnRectsOverlap(const SpriteData*, const SpriteData*) { return false; }
void redrawSurface(SurfaceData*) {}
void repaintTile(SurfaceData*, int32_t, int32_t) {}
void scrollView(SurfaceData*, int32_t, int32_t) {}
