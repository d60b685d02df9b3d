// The Sprite class: its registration record, constructor, accessors and the
// operations that other parts of the plugin call on a sprite record.
#pragma once

#include "plugin/host_abi.h"
#include "sprite/sprite_data.h"

// The class's record, handed to the host at registration. As the host calls
// them: X, Y and Priority are read and written by the host in the record
// (Priority's setter also moves the sprite to its place in the list); Group
// tells the collision manager; Image locks the new picture before it
// unlocks the old one and holds one lock on it until replaced or closed;
// ScreenX and ScreenY read and write X and Y less the surface's scroll.
// Close takes the sprite off its surface (erasing it, giving back the
// surface's lock on the sprite) and drops its picture; the object stays the
// caller's. None of them runs application code, so none calls back.
extern ClassRecord gSpriteClass;

// The record of a Sprite object (looked up through the Sprite ClassRecord).
inline SpriteData* spriteDataOf(HostObject object) {
  return instanceDataOf<SpriteData>(object, gSpriteClass.dataOffset);
}

// Replaces the picture (nil allowed): releases the old bitmap and lock, locks
// the new picture and, when attached, acquires its bitmap; marks changed.
void setImage(SpriteData* sprite, HostObject picture);
// Takes the sprite off its surface and drops its image; the object stays usable.
void closeSprite(SpriteData* sprite);
