// The instance record of a Sprite object. The host reads and writes the
// first five fields itself at the offsets registered for X, Y, Priority,
// Group and Image; the composition owns the drawn rectangle and the flags.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin/class_records.h"
#include "plugin/host_abi.h"

class SurfaceBitmap;
struct SurfaceData;

struct SpriteData {
  int32_t x;              // world position of the left edge
  int32_t y;              // world position of the top edge
  int32_t priority;       // drawing order: higher draws later, on top
  int32_t group;          // collision group; 0 keeps the sprite out of collisions
  HostObject image;       // the picture, locked once while set
  HostObject self;        // the Sprite object that owns this record
  SurfaceBitmap* bitmap;  // from the surface's image cache; not owned
  SurfaceData* surface;   // the surface the sprite is attached to, or null
  int32_t drawnX;         // world rectangle of the last drawSprite
  int32_t drawnY;
  int32_t drawnWidth;
  int32_t drawnHeight;
  uint8_t changed;     // must be redrawn at the next composition
  uint8_t wasVisible;  // `visible` before the composition now running
  uint8_t visible;     // touched the visible area at the last composition
  uint8_t needsErase;  // drawn rectangle to be restored in this composition
  uint8_t needsDraw;   // to be drawn in this (or the next) composition
  // Kept by the composition for drawing only where the screen changed:
  uint8_t markedEarlier;  // needsDraw was set before the running composition began
  uint8_t orderStale;     // put in a new place in the list since it was last drawn whole
  uint8_t reserved;
};

// The record of a Sprite object (looked up through the Sprite ClassRecord).
inline SpriteData* spriteDataOf(HostObject object) {
  return instanceDataOf<SpriteData>(object, gSpriteClass.dataOffset);
}

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(SpriteData) == 56);
static_assert(offsetof(SpriteData, x) == 0);
static_assert(offsetof(SpriteData, y) == 4);
static_assert(offsetof(SpriteData, priority) == 8);
static_assert(offsetof(SpriteData, group) == 12);
static_assert(offsetof(SpriteData, image) == 16);
static_assert(offsetof(SpriteData, self) == 20);
static_assert(offsetof(SpriteData, bitmap) == 24);
static_assert(offsetof(SpriteData, surface) == 28);
static_assert(offsetof(SpriteData, drawnX) == 32);
static_assert(offsetof(SpriteData, drawnY) == 36);
static_assert(offsetof(SpriteData, drawnWidth) == 40);
static_assert(offsetof(SpriteData, drawnHeight) == 44);
static_assert(offsetof(SpriteData, changed) == 48);
static_assert(offsetof(SpriteData, wasVisible) == 49);
static_assert(offsetof(SpriteData, visible) == 50);
static_assert(offsetof(SpriteData, needsErase) == 51);
static_assert(offsetof(SpriteData, needsDraw) == 52);
static_assert(offsetof(SpriteData, orderStale) == 54);
#endif
