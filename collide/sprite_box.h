// The bounding-box step of the collision test: a sprite's box from its
// position and its bitmap's size, taken as 16-bit signed values and summed in
// 16 bits. Nearly every pair of a pass is rejected here.
#pragma once

#include <stdint.h>

#include "bitmap/surface_bitmap.h"
#include "plugin/wrap.h"
#include "sprite/sprite_data.h"

struct SpriteBox {
  int16_t left, top, right, bottom;
};

// Needs the sprite's bitmap.
inline SpriteBox spriteBox(const SpriteData* sprite) {
  const int16_t x = lo16(sprite->x), y = lo16(sprite->y);
  return {x, y, add16(x, sprite->bitmap->width), add16(y, sprite->bitmap->height)};
}

// False when the boxes lie apart; boxes that only touch pass.
inline bool boxesMeet(const SpriteBox& a, const SpriteBox& b) {
  // One branch for all four comparisons: an unpredictable branch per
  // comparison would cost more than the comparisons.
  return !((a.right < b.left) | (b.right < a.left) | (a.bottom < b.top) | (b.bottom < a.top));
}
