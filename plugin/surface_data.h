// The instance record of a SpriteSurface control. The host reads and writes
// bytes 0 to 23 itself (Backdrop, ClickToStop, FrameSpeed, Depth, ScrollX,
// ScrollY); the rest is the surface's own state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin/host_abi.h"
#include "plugin/ptr_array.h"

class SurfaceBitmap;
class Blitter;
class GraphicsTarget;
class CollisionManager;
struct ComposeState;

struct SurfaceData {
  HostObject backdrop;  // property Backdrop; locked once while set
  uint8_t clickToStop;  // properties ClickToStop and ClickToClose
  uint8_t reserved5[3];
  int32_t frameSpeed;               // frame period in sixtieths of a second
  int32_t depth;                    // 0, 8, 16 or 32
  int32_t scrollX;                  // world x of the visible area's left edge
  int32_t scrollY;                  // world y of the visible area's top edge
  HostObject control;               // the control that owns this record
  SurfaceBitmap* backdropBitmap;    // owned
  Blitter* blitter;                 // owned
  SurfaceBitmap* screenBuffer;      // owned: the composed visible area
  SurfaceBitmap* backgroundBuffer;  // owned: the background with margins
  GraphicsTarget* target;           // owned: the control's graphics
  int32_t bufferOriginX;            // visible area's position in backgroundBuffer
  int32_t bufferOriginY;
  uint8_t running;               // nonzero while Run's loop is active
  uint8_t closed;                // the close callback ran: the surface takes no new references
  uint8_t orderUnknown;          // the screen may not show overlapping sprites in list order
  uint8_t cleanCells;            // cells not dirty, counted while fewer than 255 (255: not counted)
  int16_t dirtyRows;             // rows of 128-pixel cells (at most 253)
  int16_t dirtyColumns;          // columns of 128-pixel cells (at most 253)
  ComposeState* composition;     // owned: what the composition keeps from frame to frame, or null
  uint8_t* dirtyCells;           // owned; one byte per cell, row by row
  PtrArray sprites;              // attached SpriteData, ascending priority
  uint8_t keyMap[32];            // one bit per host key code
  CollisionManager* collisions;  // owned, or null
  PtrArray imageCache;           // owned ImageCacheEntry records
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(SurfaceData) == 140);
static_assert(offsetof(SurfaceData, backdrop) == 0);
static_assert(offsetof(SurfaceData, clickToStop) == 4);
static_assert(offsetof(SurfaceData, frameSpeed) == 8);
static_assert(offsetof(SurfaceData, depth) == 12);
static_assert(offsetof(SurfaceData, scrollX) == 16);
static_assert(offsetof(SurfaceData, scrollY) == 20);
static_assert(offsetof(SurfaceData, control) == 24);
static_assert(offsetof(SurfaceData, backdropBitmap) == 28);
static_assert(offsetof(SurfaceData, blitter) == 32);
static_assert(offsetof(SurfaceData, screenBuffer) == 36);
static_assert(offsetof(SurfaceData, backgroundBuffer) == 40);
static_assert(offsetof(SurfaceData, target) == 44);
static_assert(offsetof(SurfaceData, bufferOriginX) == 48);
static_assert(offsetof(SurfaceData, bufferOriginY) == 52);
static_assert(offsetof(SurfaceData, running) == 56);
static_assert(offsetof(SurfaceData, dirtyRows) == 60);
static_assert(offsetof(SurfaceData, dirtyColumns) == 62);
static_assert(offsetof(SurfaceData, composition) == 64);
static_assert(offsetof(SurfaceData, dirtyCells) == 68);
static_assert(offsetof(SurfaceData, sprites) == 72);
static_assert(offsetof(SurfaceData, keyMap) == 88);
static_assert(offsetof(SurfaceData, collisions) == 120);
static_assert(offsetof(SurfaceData, imageCache) == 124);
#endif
