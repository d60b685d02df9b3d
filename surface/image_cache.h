// A surface's shared sprite bitmaps: one entry per distinct picture.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

class SurfaceBitmap;
struct SurfaceData;

struct ImageCacheEntry {
  HostObject picture;     // locked once for the entry's life
  SurfaceBitmap* bitmap;  // owned; may be null when it could not be made
  uint32_t refCount;      // acquisitions not yet released
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(ImageCacheEntry) == 12);
#endif

// Sprites take their bitmap only from acquireBitmap and drop it only after
// releaseBitmap, and both count here, over every surface: while the count
// stays the same, no sprite's bitmap has changed (a collision pass then keeps
// the bitmap sizes it read, since its handlers may change sprites).
extern uint64_t gBitmapHandouts;

SurfaceBitmap* acquireBitmap(SurfaceData* surface, HostObject picture);
void releaseBitmap(SurfaceData* surface, HostObject picture);
void clearImageCache(SurfaceData* surface);
