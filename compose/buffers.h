// The screen and background buffers, the dirty cells and background tiles.
#pragma once

#include <stdint.h>

struct SurfaceData;

void checkBufferSize(SurfaceData* surface);
void rebuildBuffers(SurfaceData* surface);
void paintWholeBackground(SurfaceData* surface);
// Repaints every tile touching the region (buffer coordinates): backdrop,
// then one PaintTile event per tile, row by row.
void paintBackgroundRegion(SurfaceData* surface, int32_t x, int32_t y, int32_t width, int32_t height);
// Marks the cells under the rectangle (screen coordinates, 16-bit).
void markDirty(SurfaceData* surface, int16_t x, int16_t y, int16_t width, int16_t height);
int32_t tileIndex(int32_t v);
int16_t cellIndex(int16_t v);
