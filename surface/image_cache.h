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

SurfaceBitmap* acquireBitmap(SurfaceData* surface, HostObject picture);
void releaseBitmap(SurfaceData* surface, HostObject picture);
void clearImageCache(SurfaceData* surface);
