// The steps every path of the composition is made of: what a sprite's
// flags and rectangles say, and the erasure and drawing of one sprite.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "bitmap/surface_bitmap.h"
#include "compose/damage_cells.h"
#include "compose/rect16.h"
#include "compose/rect_cells.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

namespace composing {

inline bool hasBuffers(const SurfaceData* s) { return s->blitter && s->screenBuffer && s->backgroundBuffer; }

inline SpriteData* spriteAt(const SurfaceData* s, uint32_t i) { return s->sprites.get<SpriteData>(i); }

// Can be drawn this composition: a picture, and on screen.
inline bool drawable(const SpriteData* sprite) { return sprite->bitmap && sprite->visible; }

// Marked to be drawn, and so drawing over what lies under it.
inline bool drawnNow(const SpriteData* sprite) { return sprite->needsDraw && drawable(sprite); }

inline ControlBounds currentRect(const Plane& plane, const SpriteData* sprite) {
  return rect16(plane, sprite->x, sprite->y, sprite->bitmap->width, sprite->bitmap->height);
}

inline ControlBounds drawnRect(const Plane& plane, const SpriteData* sprite) {
  return rect16(plane, sprite->drawnX, sprite->drawnY, sprite->drawnWidth, sprite->drawnHeight);
}

inline DamageCells::Rect drawnOnScreen(const SurfaceData* s, const SpriteData* sprite) {
  return {sub32(sprite->drawnX, s->scrollX), sub32(sprite->drawnY, s->scrollY), sprite->drawnWidth,
          sprite->drawnHeight};
}

inline DamageCells::Rect currentOnScreen(const SurfaceData* s, const SpriteData* sprite) {
  return {sub32(sprite->x, s->scrollX), sub32(sprite->y, s->scrollY), sprite->bitmap->width, sprite->bitmap->height};
}

inline int64_t visibleArea(const DamageCells::Rect& r, int32_t width, int32_t height) {
  const int64_t w = std::min<int64_t>(r.x + r.width, width) - std::max<int64_t>(r.x, 0);
  const int64_t h = std::min<int64_t>(r.y + r.height, height) - std::max<int64_t>(r.y, 0);
  return w > 0 && h > 0 ? w * h : 0;
}

// In place: drawn last where it stands now, whole, in its present place in
// the list, and not marked by a repainted tile or a scroll.
inline bool inPlace(const SpriteData* sprite) {
  return sprite->bitmap && sprite->wasVisible && !sprite->markedEarlier && !sprite->orderStale &&
         sprite->x == sprite->drawnX && sprite->y == sprite->drawnY && sprite->bitmap->width == sprite->drawnWidth &&
         sprite->bitmap->height == sprite->drawnHeight;
}

// The erasure is made: the flag goes, and a sprite without a picture has
// nothing left on screen until it has one.
inline void endErasure(SpriteData* sprite) {
  if (!sprite->needsErase) return;
  sprite->needsErase = 0;
  if (!sprite->bitmap) sprite->drawnWidth = sprite->drawnHeight = 0;
}

// The 16-bit world area around the screen, where the rectangles of the
// sprites on it lie (bar large ones, which the cells then test every time).
inline void beginAroundScreen(RectCells& cells, const SurfaceData* s, int32_t width, int32_t height) {
  constexpr int32_t kMargin = 256;
  const Plane plane = planeOf(s);
  const int32_t left = lo16(sub32(s->scrollX, plane.x)) - kMargin, top = lo16(sub32(s->scrollY, plane.y)) - kMargin;
  cells.begin(left, top, left + width + 2 * kMargin, top + height + 2 * kMargin);
}

// The copy of part of a sprite's picture, from (x, y) in it, onto the screen
// at (dx, dy), cut to the rectangle of its opaque pixels: outside that the
// copy would leave the screen as it is. None when nothing opaque is left.
void copyOpaque(SurfaceData* s, SurfaceBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dx,
                int32_t dy);
// eraseSprite, with the copy left out when the screen holds the background
// there already (after a refill).
void erase(SurfaceData* surface, SpriteData* sprite, bool copy);
// The drawing walk's step for one sprite, lower priorities first (see the
// paths in compose/README.md): a marked sprite is drawn whole, or, with
// `clipping` and in place, only over what the composition wrote (`damage`);
// over a refill (`keptOver`) an unmarked sprite on screen is drawn again
// whole and marks no cell. `allWhole` goes false when a sprite on screen is
// not drawn whole.
void drawInTurn(SurfaceData* surface, DamageCells& damage, SpriteData* sprite, bool marked, bool keptOver,
                bool clipping, bool& allWhole);

}  // namespace composing
