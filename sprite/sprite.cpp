/*
 * Gives the host the tables through which it creates, reads, writes and closes sprites. Each
 * callback turns the host's object into its SpriteData record and works on that. Setters whose
 * value matters elsewhere pass the change on to the surface's sprite list, its collision manager
 * or the image code, while plain fields are left to the host's standard accessor.
 */
#include "sprite/sprite.h"

#include "collide/collision_manager.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"
#include "surface/image_cache.h"
#include "surface/sprite_list.h"

namespace {

// A new sprite belongs to no surface, so the setters below must work with a null surface.
extern "C" void spriteConstruct(HostObject object) {
  SpriteData* s = spriteDataOf(object);
  s->self = object;
  s->x = s->y = s->priority = s->group = 0;
  s->image = nullptr;
  s->surface = nullptr;
  s->bitmap = nullptr;
  s->changed = 1;
  s->visible = 1;
}

extern "C" void setGroup(HostObject object, intptr_t, intptr_t value) {
  SpriteData* s = spriteDataOf(object);
  s->group = int32_t(value);
  // The new group is already in the record here, since the call passes only the sprite.
  if (s->surface && s->surface->collisions) s->surface->collisions->groupChanged(s);
}

extern "C" void setPriority(HostObject object, intptr_t, intptr_t value) {
  SpriteData* s = spriteDataOf(object);
  s->priority = int32_t(value);
  // Runs after the store, so that the list is sorted by the new priority.
  if (s->surface) resortSprite(s->surface, s);
}

extern "C" void setImageProperty(HostObject object, intptr_t, intptr_t value) {
  SpriteData* s = spriteDataOf(object);
  // The image field is not written here, because the locks on the old and new pictures must change
  // with it.
  setSpriteImage(s, reinterpret_cast<HostObject>(value));
}

extern "C" intptr_t getScreenX(HostObject object, intptr_t) {
  const SpriteData* s = spriteDataOf(object);
  // With x 300 and scrollX 120 this answers 180; off a surface there is no scroll to subtract.
  return s->surface ? sub32(s->x, s->surface->scrollX) : s->x;
}

extern "C" intptr_t getScreenY(HostObject object, intptr_t) {
  const SpriteData* s = spriteDataOf(object);
  return s->surface ? sub32(s->y, s->surface->scrollY) : s->y;
}

extern "C" void setScreenX(HostObject object, intptr_t, intptr_t value) {
  SpriteData* s = spriteDataOf(object);
  // The inverse of getScreenX: 180 under a scroll of 120 is stored as 300.
  s->x = s->surface ? add32(int32_t(value), s->surface->scrollX) : int32_t(value);
}

extern "C" void setScreenY(HostObject object, intptr_t, intptr_t value) {
  SpriteData* s = spriteDataOf(object);
  s->y = s->surface ? add32(int32_t(value), s->surface->scrollY) : int32_t(value);
}

extern "C" void spriteCloseMethod(HostObject object) { closeSprite(spriteDataOf(object)); }

template <class F>
Word fn(F* f) {
  return reinterpret_cast<Word>(f);
}

// An accessor slot holds either StandardAccessor, which uses the field offset, or a function; with
// two functions the offset stays 0.
PropertyEntry gSpriteProperties[] = {
    {nullptr, "Group", "Integer", 0, StandardAccessor, fn(setGroup), offsetof(SpriteData, group), {}},
    {nullptr, "Priority", "Integer", 0, StandardAccessor, fn(setPriority), offsetof(SpriteData, priority), {}},
    {nullptr, "Image", "Picture", 0, StandardAccessor, fn(setImageProperty), offsetof(SpriteData, image), {}},
    {nullptr, "Y", "Integer", 0, StandardAccessor, StandardAccessor, offsetof(SpriteData, y), {}},
    {nullptr, "X", "Integer", 0, StandardAccessor, StandardAccessor, offsetof(SpriteData, x), {}},
    {nullptr, "ScreenY", "Integer", 0, fn(getScreenY), fn(setScreenY), 0, {}},
    {nullptr, "ScreenX", "Integer", 0, fn(getScreenX), fn(setScreenX), 0, {}},
};

MethodEntry gSpriteMethods[] = {
    {reinterpret_cast<void*>(&spriteCloseMethod), 0, "Close", 0},
};

}  // namespace

// clang-format off
ClassRecord gSpriteClass = {
    9, "Sprite", 0, sizeof(SpriteData), 0, spriteConstruct, 0,
    gSpriteProperties, sizeof(gSpriteProperties) / sizeof(gSpriteProperties[0]),
    gSpriteMethods, sizeof(gSpriteMethods) / sizeof(gSpriteMethods[0]), {},
};
// clang-format on
