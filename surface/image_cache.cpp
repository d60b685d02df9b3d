/*
 * Shares one bitmap among all sprites of a surface that show the same picture. Acquiring finds or
 * creates the picture's entry and counts the use; the release that brings the count to zero frees
 * the bitmap, the picture's lock and the entry together.
 */
#include "surface/image_cache.h"

#include <new>

#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "plugin/host_services.h"
#include "plugin/wrap.h"
#include "surface/surface_data.h"

namespace {

int32_t findEntry(const PtrArray& cache, HostObject picture) {
  for (uint32_t i = cache.count; i > 0; --i) {
    if (cache.get<ImageCacheEntry>(i - 1)->picture == picture) return int32_t(i - 1);
  }
  return -1;
}

}  // namespace

uint64_t gBitmapHandouts = 0;

SurfaceBitmap* acquireBitmap(SurfaceData* surface, HostObject picture) {
  // Counted before any early return, so even a null picture or a reused bitmap changes the number
  // that others compare.
  ++gBitmapHandouts;
  if (!picture) return nullptr;
  const int32_t index = findEntry(surface->imageCache, picture);
  if (index >= 0) {
    ImageCacheEntry* entry = surface->imageCache.get<ImageCacheEntry>(uint32_t(index));
    entry->refCount += 1;
    return entry->bitmap;
  }
  auto* entry = new (std::nothrow) ImageCacheEntry{picture, nullptr, 0};
  if (!entry) return nullptr;
  hostsvc::lock(picture);
  // Without a blitter the entry is still cached with a null bitmap, and later calls for that
  // picture return null too.
  if (surface->blitter) entry->bitmap = surface->blitter->bitmapFromPicture(picture, lo16(surface->depth), 1);
  entry->refCount = 1;
  surface->imageCache.append(entry);
  return entry->bitmap;
}

void releaseBitmap(SurfaceData* surface, HostObject picture) {
  const int32_t index = findEntry(surface->imageCache, picture);
  if (index < 0) return;
  ImageCacheEntry* entry = surface->imageCache.get<ImageCacheEntry>(uint32_t(index));
  // Two sprites with one picture make the count 2: the first release leaves 1 and keeps the
  // bitmap, the second frees it.
  entry->refCount -= 1;
  if (entry->refCount != 0) return;
  delete entry->bitmap;
  hostsvc::unlock(entry->picture);
  delete entry;
  surface->imageCache.removeAt(uint32_t(index));
}

// Ignores the reference counts, so bitmap pointers handed out earlier are dead afterwards. A later
// releaseBitmap finds no entry and does nothing.
void clearImageCache(SurfaceData* surface) {
  PtrArray& cache = surface->imageCache;
  for (uint32_t i = cache.count; i > 0; --i) {
    ImageCacheEntry* entry = cache.get<ImageCacheEntry>(i - 1);
    delete entry->bitmap;
    hostsvc::unlock(entry->picture);
    delete entry;
  }
  cache.clear();
}
