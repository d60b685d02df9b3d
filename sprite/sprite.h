// The Sprite class: its registration record, constructor, accessors and the
// operations that other parts of the plugin call on a sprite record.
#pragma once

#include "plugin/host_abi.h"
#include "sprite/sprite_data.h"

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
