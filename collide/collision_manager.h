// The collidable sprites of one surface and the pairwise pass that raises
// Collision for every pair whose opaque pixels overlap. Made by the surface's
// open callback when the application handles Collision; destroyed by its
// close callback after every sprite is off the surface.
#pragma once

#include "plugin/host_abi.h"
#include "sprite/ptr_array.h"

struct SpriteData;
struct SurfaceData;

class CollisionManager {
 public:
  SurfaceData* owner;
  PtrArray members;   // growth step 0; each member locked once
  PtrArray snapshot;  // growth step 0; working copy of a pass

  explicit CollisionManager(SurfaceData* owner);
  virtual ~CollisionManager();  // releases both arrays' storage; unlocks nothing

  // Makes the sprite a member (and locks it) unless its group is 0 or it is one.
  virtual void add(SpriteData* sprite);
  // Drops the sprite from the members (and unlocks it) if it is one.
  virtual void remove(SpriteData* sprite);
  // add when the group is not 0, else remove.
  virtual void groupChanged(SpriteData* sprite);
  // Tests every pair of members and calls handler(control, s1, s2) for each
  // colliding pair. The handler may do anything, including closing sprites,
  // closing the surface and running a nested pass.
  virtual void runPass(CollisionHandler handler);
};

// How the surface's close callback disposes of its manager: deleted at once,
// or, when a pass of it is running (the close came from inside a Collision
// handler), left for the outermost pass to delete when it unwinds, which then
// touches nothing of the manager but what it still owns.
void destroyCollisionManager(CollisionManager* manager);

// True when some world pixel is opaque in both sprites (both have bitmaps).
bool spritesCollide(const SpriteData* a, const SpriteData* b);
