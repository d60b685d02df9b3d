#include "collide/collision_manager.h"

#include <string.h>

#include "collide/pass_boxes.h"
#include "collide/sprite_box.h"
#include "compose/plane.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"

CollisionManager::CollisionManager(SurfaceData* o) : owner(o), members{}, snapshot{} {}

CollisionManager::~CollisionManager() {
  members.clear();
  snapshot.clear();
}

void CollisionManager::add(SpriteData* sprite) {
  if (sprite->group == 0 || members.indexOf(sprite) >= 0) return;
  members.append(sprite);
  hostsvc::lock(sprite->self);
}

void CollisionManager::remove(SpriteData* sprite) {
  const int32_t index = members.indexOf(sprite);
  if (index < 0) return;
  members.removeAt(uint32_t(index));
  hostsvc::unlock(sprite->self);
}

void CollisionManager::groupChanged(SpriteData* sprite) {
  if (sprite->group != 0)
    add(sprite);
  else
    remove(sprite);
}

void CollisionManager::runPass(CollisionHandler handler) {
  const uint32_t n = members.count;
  if (!handler || n < 2) return;
  // A nested pass (a handler calling Update) takes a list of its own, so the
  // outer pass's list, position and locks stay as they were.
  PtrArray nested{0, nullptr, 0, 0};
  PtrArray& entries = passDepth == 0 ? snapshot : nested;
  if (n > entries.capacity) {
    entries.count = 0;  // nothing to keep: the copy below fills every slot
    entries.resize(n);
  }
  memcpy(entries.items, members.items, sizeof(void*) * n);
  entries.count = n;
  for (uint32_t i = 0; i < n; ++i) hostsvc::lock(entries.get<SpriteData>(i)->self);

  ++passDepth;
  testPairs(entries, handler);
  --passDepth;

  // Unlocking may release a sprite and its record: each is read just before.
  for (uint32_t i = 0; i < n; ++i) hostsvc::unlock(entries.get<SpriteData>(i)->self);
  nested.clear();
  if (passDepth == 0 && destroyed) delete this;
}

// The loop of the header, with one shortcut: the entries whose boxes do not
// meet A's are the ones the loop would pass over, and the cached boxes skip
// them many at a time. The boxes are checked against the records again after
// each handler (PassBoxes), so a skipped entry's box is its box at that moment.
void CollisionManager::testPairs(const PtrArray& entries, CollisionHandler handler) {
  PassBoxes boxes;
  boxes.reserve(entries.count);  // without room every entry is tested in full
  // Fixed for the pass: a handler that scrolls moves no box.
  const Plane plane = planeOf(owner);
  boxes.usePlane(plane);
  for (uint32_t i = entries.count; i-- > 0;) {
    SpriteData* a = entries.get<SpriteData>(i);
    const int32_t groupA = a->group;
    if (groupA == 0 || !a->bitmap) continue;
    SpriteBox boxA = spriteBox(plane, a);
    for (uint32_t j = i; boxes.lastMeeting(entries, j, boxA, &j);) {
      SpriteData* b = entries.get<SpriteData>(j);
      if (!b->bitmap) continue;  // it may have lost it since its box was read
      const int32_t groupB = b->group;
      if (groupA >= 0 && groupB >= 0 && groupA == groupB) continue;
      if (!spritesCollide(a, b)) continue;
      handler(owner->control, a->self, b->self);
      if (destroyed) return;  // the handler closed the surface
      boxes.forget();         // it may have moved, changed or closed any sprite
      if (!a->bitmap) break;
      boxA = spriteBox(plane, a);
    }
  }
}

void destroyCollisionManager(CollisionManager* manager) {
  if (manager->passDepth == 0)
    delete manager;
  else
    manager->destroyed = true;
}
