/*
 * Carries out the erasure and drawing of single sprites for the composition's walks. An erasure
 * works from the rectangle recorded at the last drawing, a drawing from the present one, which it
 * then records for the next erasure. Both turn world positions into screen positions by the scroll
 * and mark cells as they go. DamageCells carries what was written from one sprite to those drawn
 * after it, so the order of calls matters.
 */
#include "compose/steps.h"

#include "bitmap/blitter.h"
#include "compose/compose.h"
#include "compose/dirty_cells.h"

namespace composing {

void copyOpaque(SurfaceData* s, SurfaceBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dx,
                int32_t dy) {
  // The target moves by as much as the source is cut: with x 0, opaqueLeft 4 and dx 100, the copy
  // starts at column 4 and lands at 104.
  const int32_t x0 = std::max(x, bitmap->opaqueLeft), y0 = std::max(y, bitmap->opaqueTop);
  const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, bitmap->opaqueRight));
  const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + height, bitmap->opaqueBottom));
  if (x0 >= x1 || y0 >= y1) return;
  s->blitter->copy(bitmap, x0, y0, x1 - x0, y1 - y0, s->screenBuffer, add32(dx, x0 - x), add32(dy, y0 - y));
}

void erase(SurfaceData* surface, SpriteData* sprite, bool copy) {
  SurfaceBitmap* screen = surface->screenBuffer;
  const int32_t sx = sub32(sprite->drawnX, surface->scrollX);
  const int32_t sy = sub32(sprite->drawnY, surface->scrollY);
  // The sums are 64-bit so that a large position plus a size can't wrap. A rectangle that ends
  // exactly at 0 is not skipped.
  if (sx >= screen->width || int64_t(sx) + sprite->drawnWidth < 0 || sy >= screen->height ||
      int64_t(sy) + sprite->drawnHeight < 0)
    return;
  if (copy)
    surface->blitter->copy(surface->backgroundBuffer, add32(sx, surface->bufferOriginX),
                           add32(sy, surface->bufferOriginY), sprite->drawnWidth, sprite->drawnHeight, screen, sx, sy);
  // Marked even without the copy: after a refill the pixels are right already, but the cells must
  // still be marked.
  markDirty(surface, lo16(sx), lo16(sy), lo16(sprite->drawnWidth), lo16(sprite->drawnHeight));
}

namespace {

// A sprite kept on screen, drawn again where it stands after a refill.
void redrawKept(SurfaceData* surface, SpriteData* sprite) {
  const DamageCells::Rect at = currentOnScreen(surface, sprite);
  copyOpaque(surface, sprite->bitmap, 0, 0, int32_t(at.width), int32_t(at.height), int32_t(at.x), int32_t(at.y));
}
// drawSprite for a sprite in place: only over what the composition has
// written so far (and that part, drawn, counts as written). The same cells
// are marked as drawSprite marks them.
void drawOver(SurfaceData* surface, SpriteData* sprite, DamageCells& damage) {
  SurfaceBitmap* bitmap = sprite->bitmap;
  if (sprite->visible) {
    const DamageCells::Rect whole = currentOnScreen(surface, sprite);
    DamageCells::Rect part;
    if (damage.within(whole, part)) {
      copyOpaque(surface, bitmap, int32_t(part.x - whole.x), int32_t(part.y - whole.y), int32_t(part.width),
                 int32_t(part.height), int32_t(part.x), int32_t(part.y));
      // Sprites later in the list that overlap this part must be drawn over it in their turn.
      damage.add(part);
    }
    markDirty(surface, lo16(whole.x), lo16(whole.y), lo16(bitmap->width), lo16(bitmap->height));
  }
  // The drawn rectangle needs no update, as inPlace found it equal to the present one.
  sprite->changed = 0;
}

}  // namespace

void drawInTurn(SurfaceData* surface, DamageCells& damage, SpriteData* sprite, bool marked, bool keptOver,
                bool clipping, bool& allWhole) {
  // The caller must have made the erasure by now, since this clears its flag and, without a
  // picture, the drawn size.
  endErasure(sprite);
  if (!marked && keptOver && drawable(sprite)) {
    redrawKept(surface, sprite);
  } else if (marked && clipping && inPlace(sprite)) {
    drawOver(surface, sprite, damage);
    if (sprite->visible) allWhole = false;
  } else if (marked) {
    drawSprite(surface, sprite);
    if (clipping && drawable(sprite)) damage.add(currentOnScreen(surface, sprite));
  } else if (drawable(sprite)) {
    // Left on screen as it was, so not drawn whole in this walk.
    allWhole = false;
  }
  sprite->needsDraw = 0;
  // Cleared only here, after inPlace has read it: a sprite marked earlier must be drawn whole.
  sprite->markedEarlier = 0;
}

}  // namespace composing

using namespace composing;

void eraseSprite(SurfaceData* surface, SpriteData* sprite) {
  if (hasBuffers(surface)) erase(surface, sprite, true);
}

void drawSprite(SurfaceData* surface, SpriteData* sprite) {
  SurfaceBitmap* bitmap = sprite->bitmap;
  if (!bitmap) return;
  const int32_t bw = bitmap->width;
  const int32_t bh = bitmap->height;
  if (sprite->visible && hasBuffers(surface)) {
    const int32_t sx = sub32(sprite->x, surface->scrollX);
    const int32_t sy = sub32(sprite->y, surface->scrollY);
    copyOpaque(surface, bitmap, 0, 0, bw, bh, sx, sy);
    markDirty(surface, lo16(sx), lo16(sy), lo16(bw), lo16(bh));
  }
  // Recorded for a hidden sprite too, and without buffers. Without a picture the early return
  // keeps the old rectangle.
  sprite->drawnX = sprite->x;
  sprite->drawnY = sprite->y;
  sprite->drawnWidth = bw;
  sprite->drawnHeight = bh;
  sprite->changed = 0;
  sprite->orderStale = 0;
}

// Draws nothing: the flag waits for a composition, and drawInTurn clears it.
void markForRedraw(SurfaceData*, SpriteData* sprite) { sprite->needsDraw = 1; }

namespace {

// The plane of the surface a sprite is on; the world's own for one on none.
Plane planeOfSprite(const SpriteData* sprite) { return sprite->surface ? planeOf(sprite->surface) : Plane{}; }

}  // namespace

bool spritesOverlap(const SpriteData* a, const SpriteData* b) {
  // currentRect reads the size from the picture, so both must have one; the drawn rectangles below
  // keep their own size and need none.
  if (!a->bitmap || !b->bitmap) return false;
  const Plane plane = planeOfSprite(a);
  return rects16Overlap(currentRect(plane, a), currentRect(plane, b));
}

bool drawnRectsOverlap(const SpriteData* a, const SpriteData* b) {
  const Plane plane = planeOfSprite(a);
  return rects16Overlap(drawnRect(plane, a), drawnRect(plane, b));
}
