// A surface's shared sprite bitmaps: one entry per distinct picture.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

class SurfaceBitmap;
struct SpriteData;
struct SurfaceData;

struct ImageCacheEntry {
  HostObject picture;     // locked once for the entry's life
  SurfaceBitmap* bitmap;  // owned; may be null when it could not be made
  uint32_t refCount;      // acquisitions not yet released
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(ImageCacheEntry) == 12);
#endif

// Each call of acquireBitmap, and each bitmap made late for the sprites of
// an entry, counts in gBitmapHandouts (bitmap/bitmap_handouts.h).

// The picture's shared bitmap, counted. An entry that has no bitmap yet
// (made before the surface could make one) gets it now when it can.
SurfaceBitmap* acquireBitmap(SurfaceData* surface, HostObject picture);
void releaseBitmap(SurfaceData* surface, HostObject picture);
void clearImageCache(SurfaceData* surface);
// Makes the bitmaps that the entries could not have when they were made
// (before the surface had a blitter); the sprites showing them take them.
void makeMissingBitmaps(SurfaceData* surface);
// Replaces the sprite's picture (nil allowed): locks the new picture before
// it releases the old bitmap and lock, and, when the sprite is attached,
// acquires the new picture's bitmap; marks the sprite changed.
void setSpriteImage(SpriteData* sprite, HostObject picture);
