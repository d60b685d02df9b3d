// The screen and background buffers, the dirty cells and background tiles.
//
// Coordinates: world (sprites, tiles; 32-bit, wrapping), screen = world -
// (scrollX, scrollY), buffer = screen + (bufferOriginX, bufferOriginY).
// Tiles are 64 x 64 world squares, cells 128 x 128 squares of the screen.
//
// Nothing here makes a buffer for a surface without a blitter (never opened,
// or closed). The operations that paint tiles run the application's
// PaintTile handler, which may call back into the surface: scroll it, repaint
// a tile, rebuild it (Depth, Backdrop) or close it, which destroys the
// buffers. They stop painting when that happens, and their callers read
// every buffer from the surface again afterwards.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

struct SurfaceData;

// How tile painting finds a surface's PaintTile handler (none: no event):
// handed down by the surface, which knows its events, before it builds a
// buffer; asked at each painting, as the host reads handlers at each call.
using PaintTileLookup = PaintTileHandler (*)(const SurfaceData* surface);
void handPaintTileLookup(PaintTileLookup lookup);

// Rebuilds when a buffer is missing, or made without pixels, or the
// control's size differs from the screen buffer; otherwise the copies to the
// window follow the control's place (followControlOrigin).
void checkBufferSize(SurfaceData* surface);
// Rebuilds when a buffer is missing or made without pixels (GDI refused
// it), whatever the control's size: a failed build is not kept for good.
void retryMissingBuffers(SurfaceData* surface);
// The copies to the window go to the control's place in `bounds`: when the
// control has moved, the target follows and every cell becomes dirty.
void followControlOrigin(SurfaceData* surface, const ControlBounds& bounds);
// Makes every buffer, the target and the cell grid anew for the control's
// size (each side taken as 0..32384), paints the whole background and copies
// the visible part into the screen buffer; every visible sprite becomes
// changed and every cell dirty. Holds a lock on the control meanwhile.
void rebuildBuffers(SurfaceData* surface);
void paintWholeBackground(SurfaceData* surface);
// Repaints every tile touching the region (buffer coordinates, the far edge
// included): the backdrop over all those tiles, then one PaintTile event per
// tile, row by row. A tile whose place in the buffer lies beyond 16-bit
// coordinates (far outside it) is skipped, backdrop and event. Nothing for a
// buffer without pixels. Stops when a handler replaces or destroys the
// background buffer. The caller keeps the control alive.
void paintBackgroundRegion(SurfaceData* surface, int32_t x, int32_t y, int32_t width, int32_t height);
// Copies the visible area of the background into the screen buffer; every
// visible sprite becomes changed and every cell dirty.
void refillScreen(SurfaceData* surface);
// The tile holding v, except that 0 gives -1 (and 64 gives 1).
int32_t tileIndex(int32_t v);
