// The collidable sprites of one surface and the pairwise pass that raises
// Collision for every pair whose opaque pixels overlap. Made by the surface's
// open callback when the application handles Collision; destroyed by its
// close callback (through destroyCollisionManager) after every sprite is off
// the surface.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"
#include "plugin/ptr_array.h"

struct SpriteData;
struct SurfaceData;

class CollisionManager {
 public:
  SurfaceData* owner;
  PtrArray members;        // growth step 0; each member locked once
  PtrArray snapshot;       // growth step 0; working copy of the outermost pass
  uint32_t passDepth = 0;  // passes of this manager now on the stack
  bool destroyed = false;  // destroyCollisionManager came during a pass

  explicit CollisionManager(SurfaceData* owner);
  virtual ~CollisionManager();  // releases both arrays' storage; unlocks nothing

  // Makes the sprite a member (and locks it) unless its group is 0 or it is one.
  virtual void add(SpriteData* sprite);
  // Drops the sprite from the members (and unlocks it) if it is one.
  virtual void remove(SpriteData* sprite);
  // add when the group is not 0, else remove.
  virtual void groupChanged(SpriteData* sprite);
  // Tests every pair of members, the later member first, and calls
  // handler(control, s1, s2) for each colliding pair; nothing without a
  // handler or with fewer than 2 members. Every member taken into the pass
  // is locked for its duration and unlocked at its end, whatever the handler
  // did. The handler may do anything:
  // - close sprites or clear their Image: they are skipped from then on;
  // - change groups: members change at once, this pass's list does not;
  // - run a nested pass (the surface's Update): it works on a list of its
  //   own and leaves this pass's position and locks alone;
  // - close the surface, which destroys this manager: the pass then stops
  //   calling the handler, unlocks what it locked, and the outermost pass
  //   deletes the manager as it returns.
  // Indices are full width: any member count is handled.
  virtual void runPass(CollisionHandler handler);

 private:
  void testPairs(const PtrArray& entries, CollisionHandler handler);
};

// How the surface's close callback disposes of its manager: deleted at once,
// or, when a pass of it is running (the close came from inside a Collision
// handler), left for the outermost pass to delete when it unwinds, which then
// touches nothing of the manager but what it still owns.
void destroyCollisionManager(CollisionManager* manager);

// True when some world pixel is opaque in both sprites (both have bitmaps).
// Positions and sizes are taken as 16-bit signed values and combined in 16
// bits. A mask is read straight from its bytes where the bitmap has them,
// else through isOpaqueAt; both give the same answers.
bool spritesCollide(const SpriteData* a, const SpriteData* b);
