// A surface's sprites in drawing order (ascending priority).
#pragma once

struct SurfaceData;
struct SpriteData;

// Puts the sprite on the surface (taking it off another one first); nothing
// when it is already there. Locks the sprite object for the surface.
void attachSprite(SurfaceData* surface, SpriteData* sprite);
// Erases it from the screen (when the buffers exist), releases its bitmap,
// ends its collision membership, unlists it and, last, drops the surface's
// lock on the sprite object.
void detachSprite(SurfaceData* surface, SpriteData* sprite);
// Moves the sprite to its place for its priority (strict comparisons).
void resortSprite(SurfaceData* surface, SpriteData* sprite);
// Takes the sprite off its surface and drops its image; the object stays usable.
void closeSprite(SpriteData* sprite);
