#include "collide/collision_manager.h"

#include <string.h>

#include <algorithm>

#include "collide/pass_boxes.h"
#include "collide/sprite_box.h"
#include "plugin/host_services.h"
#include "sprite/sprite_data.h"
#include "surface/surface_data.h"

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

// The loop of the header, with one shortcut: while no handler has run since the
// boxes were read, the entries whose boxes do not meet A's are the ones the
// loop would pass over, and are skipped together. After a handler, the rest
// of the row reads every record (and keeps what it reads as the boxes), and
// the next row first reads again the boxes that the handler may have changed
// and the row did not read since.
void CollisionManager::testPairs(const PtrArray& entries, CollisionHandler handler) {
  PassBoxes boxes;
  const bool haveBoxes = boxes.reserve(entries.count);  // without them every row reads every record
  uint32_t staleFirst = 0, staleEnd = entries.count;    // the boxes that may differ from the records
  for (uint32_t i = entries.count; i-- > 0;) {
    SpriteData* a = entries.get<SpriteData>(i);
    const int32_t groupA = a->group;
    if (groupA == 0 || !a->bitmap) continue;
    SpriteBox boxA = spriteBox(a);
    if (haveBoxes) {
      boxes.read(entries, staleFirst, std::min(staleEnd, i));
      staleFirst = staleEnd = 0;
    }
    bool fresh = haveBoxes;  // the boxes as read are the sprites' boxes now
    uint32_t j = i;
    while (j > 0) {
      if (fresh) {
        if (!boxes.lastMeeting(j, boxA, &j)) break;
      } else {
        --j;
      }
      SpriteData* b = entries.get<SpriteData>(j);
      if (haveBoxes && !fresh) boxes.readOne(j, b);
      if (!b->bitmap) continue;
      const int32_t groupB = b->group;
      if (groupA >= 0 && groupB >= 0 && groupA == groupB) continue;
      // The box test of spritesCollide, inline: it rejects nearly every pair.
      if (!boxesMeet(boxA, spriteBox(b)) || !spritesCollide(a, b)) continue;
      handler(owner->control, a->self, b->self);
      if (destroyed) return;  // the handler closed the surface
      // It may have moved, changed or closed any sprite: the boxes below i
      // are stale, and those from j up stay so for this row.
      fresh = false;
      staleFirst = j;
      staleEnd = i;
      if (!a->bitmap) {
        staleFirst = 0;
        break;
      }
      boxA = spriteBox(a);
    }
  }
}

void destroyCollisionManager(CollisionManager* manager) {
  if (manager->passDepth == 0)
    delete manager;
  else
    manager->destroyed = true;
}
