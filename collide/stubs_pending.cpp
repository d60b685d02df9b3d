// Placeholders until the collision manager lands.
#include "collide/collision_manager.h"

CollisionManager::CollisionManager(SurfaceData* o) : owner(o), members{}, snapshot{} {}
CollisionManager::~CollisionManager() {}
void CollisionManager::add(SpriteData*) {}
void CollisionManager::remove(SpriteData*) {}
void CollisionManager::groupChanged(SpriteData*) {}
void CollisionManager::runPass(CollisionHandler) {}
// The destructor is virtual, so deleting through this base pointer also runs a derived manager's
// destructor; a null pointer is accepted and does nothing.
void destroyCollisionManager(CollisionManager* m) { delete m; }
bool spritesCollide(const SpriteData*, const SpriteData*) { return false; }
