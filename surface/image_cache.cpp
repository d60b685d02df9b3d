#include "surface/image_cache.h"

#include <new>

#include "bitmap/bitmap_handouts.h"
#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

namespace {

int32_t findEntry(const PtrArray& cache, HostObject picture) {
  for (uint32_t i = cache.count; i > 0; --i) {
    if (cache.get<ImageCacheEntry>(i - 1)->picture == picture) return int32_t(i - 1);
  }
  return -1;
}

// An entry made without a bitmap (no blitter yet, or GDI refused it) gets
// one as soon as it can be made. Every sprite on the surface that shows the
// picture then holds an acquisition and no bitmap: each takes the new one,
// and the count becomes theirs (the counts of sprites gone since, which gave
// nothing back, are dropped).
void completeEntry(SurfaceData* surface, ImageCacheEntry* entry) {
  if (entry->bitmap || !surface->blitter) return;
  uint32_t showing = 0;
  for (uint32_t i = 0; i < surface->sprites.count; ++i)
    if (surface->sprites.get<SpriteData>(i)->image == entry->picture) ++showing;
  if (showing == 0) return;
  entry->bitmap = surface->blitter->bitmapFromPicture(entry->picture, lo16(surface->depth), 1);
  if (!entry->bitmap) return;
  ++gBitmapHandouts;
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    SpriteData* sprite = surface->sprites.get<SpriteData>(i);
    if (sprite->image == entry->picture) sprite->bitmap = entry->bitmap;
  }
  entry->refCount = showing;
}

}  // namespace

void makeMissingBitmaps(SurfaceData* surface) {
  for (uint32_t i = 0; i < surface->imageCache.count; ++i)
    completeEntry(surface, surface->imageCache.get<ImageCacheEntry>(i));
}

SurfaceBitmap* acquireBitmap(SurfaceData* surface, HostObject picture) {
  ++gBitmapHandouts;
  if (!picture) return nullptr;
  const int32_t index = findEntry(surface->imageCache, picture);
  if (index >= 0) {
    ImageCacheEntry* entry = surface->imageCache.get<ImageCacheEntry>(uint32_t(index));
    entry->refCount += 1;
    completeEntry(surface, entry);
    return entry->bitmap;
  }
  auto* entry = new (std::nothrow) ImageCacheEntry{picture, nullptr, 0};
  if (!entry) return nullptr;
  hostsvc::lock(picture);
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

void setSpriteImage(SpriteData* s, HostObject picture) {
  // The new picture is locked before the old one is dropped, so giving a
  // sprite the picture it already holds never touches a released picture.
  hostsvc::lock(picture);
  if (s->bitmap) {
    if (s->surface) releaseBitmap(s->surface, s->image);
    s->bitmap = nullptr;
  }
  if (s->image) {
    hostsvc::unlock(s->image);
    s->image = nullptr;
  }
  s->image = picture;
  if (s->surface) s->bitmap = acquireBitmap(s->surface, s->image);
  s->changed = 1;
}
