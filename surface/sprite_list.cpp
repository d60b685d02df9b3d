#include "surface/sprite_list.h"

#include "collide/collision_manager.h"
#include "compose/compose.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "surface/image_cache.h"

void attachSprite(SurfaceData* surface, SpriteData* sprite) {
  if (sprite->surface == surface) return;
  // The surface's lock is taken before the sprite leaves another surface,
  // whose lock may be the last one on the object.
  hostsvc::lock(sprite->self);
  if (sprite->surface) detachSprite(sprite->surface, sprite);
  sprite->surface = surface;
  surface->sprites.append(sprite);
  resortSprite(surface, sprite);
  if (sprite->image) sprite->bitmap = acquireBitmap(surface, sprite->image);
  if (surface->collisions) surface->collisions->add(sprite);
}

void detachSprite(SurfaceData* surface, SpriteData* sprite) {
  if (surface->screenBuffer && surface->backgroundBuffer) {
    eraseSprite(surface, sprite);
    // Neighbours on screen now whose drawn rectangle the erase cut into.
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
      SpriteData* o = surface->sprites.get<SpriteData>(i);
      if (o->visible && !o->needsErase && drawnRectsOverlap(o, sprite)) o->changed = 1;
    }
  }
  if (sprite->bitmap) {
    releaseBitmap(surface, sprite->image);
    sprite->bitmap = nullptr;
  }
  if (surface->collisions) surface->collisions->remove(sprite);
  sprite->surface = nullptr;
  const int32_t index = surface->sprites.indexOf(sprite);
  if (index >= 0) surface->sprites.removeAt(uint32_t(index));
  hostsvc::unlock(sprite->self);
}

void resortSprite(SurfaceData* surface, SpriteData* sprite) {
  PtrArray& list = surface->sprites;
  int32_t found = list.indexOf(sprite);
  if (found < 0) return;
  sprite->orderStale = 1;  // what the screen shows of it may be in its old order
  uint32_t i = uint32_t(found);
  const int32_t p = sprite->priority;
  const uint32_t n = list.count;
  while (i > 0 && p < list.get<SpriteData>(i - 1)->priority) {
    list.set(i, list.at(i - 1));
    list.set(i - 1, sprite);
    --i;
  }
  while (i + 1 < n && p > list.get<SpriteData>(i + 1)->priority) {
    list.set(i, list.at(i + 1));
    list.set(i + 1, sprite);
    ++i;
  }
}

void closeSprite(SpriteData* s) {
  HostObject self = s->self;
  hostsvc::lock(self);  // the surface's lock may be the last one
  if (s->surface) detachSprite(s->surface, s);
  if (s->image) {
    hostsvc::unlock(s->image);
    s->image = nullptr;
  }
  hostsvc::unlock(self);
}
