// The bounding-box step of the collision pass: a sprite's box from its
// position and its bitmap's size, in 16 bits relative to a plane near the
// view (compose/plane.h). Nearly every pair of a pass is rejected here. It
// never rejects a pair that touches in full width, which the full test
// (spritesCollide) then decides: a box reaching beyond the plane is cut to
// its edges, which keeps the order of every edge, and one far out (where a
// pair could straddle the wrap of the world) meets every box.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "bitmap/surface_bitmap.h"
#include "compose/plane.h"
#include "plugin/sprite_data.h"
#include "plugin/wrap.h"

struct SpriteBox {
  int16_t left, top, right, bottom;
};

// Needs the sprite's bitmap.
inline SpriteBox spriteBox(const Plane& plane, const SpriteData* sprite) {
  constexpr int64_t kFar = int64_t(1) << 30;
  const int64_t x = sub32(sprite->x, plane.x), y = sub32(sprite->y, plane.y);
  if (x < -kFar || x > kFar || y < -kFar || y > kFar) return {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX};
  auto cut = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
  return {cut(x), cut(y), cut(x + sprite->bitmap->width), cut(y + sprite->bitmap->height)};
}
inline SpriteBox spriteBox(const SpriteData* sprite) { return spriteBox(Plane{}, sprite); }

// False when the boxes lie apart; boxes that only touch pass.
inline bool boxesMeet(const SpriteBox& a, const SpriteBox& b) {
  // One branch for all four comparisons: an unpredictable branch per
  // comparison would cost more than the comparisons.
  return !((a.right < b.left) | (b.right < a.left) | (a.bottom < b.top) | (b.bottom < a.top));
}
