/*
 * Composes a surface by plain loops over the whole sprite list. Each loop settles its flags for
 * all sprites before the next one reads them: visibility and change, then what to erase, then what
 * the erasures touch, then what to draw. Only after that are sprites erased, drawn and flushed to
 * the screen. A process-wide switch, first read from the environment and settable later, tells
 * whether this path is wanted.
 */
#include "compose/reference_walks.h"

#include <stdlib.h>
#include <string.h>

#include "bitmap/surface_bitmap.h"
#include "compose/compose.h"
#include "compose/compose_state.h"
#include "compose/flush.h"
#include "compose/screen_shift.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

namespace {

bool fromEnvironment() {
  const char* value = getenv("KV_REFERENCE_COMPOSE");
  return value && strcmp(value, "1") == 0;
}

bool reference = fromEnvironment();

SpriteData* at(const SurfaceData* s, uint32_t i) { return s->sprites.get<SpriteData>(i); }

bool drawable(const SpriteData* sprite) { return sprite->bitmap && sprite->visible; }

// Written apart from the first walk on purpose: what the fast paths are
// checked against must not share their code.
void classify(const SurfaceData* s, SpriteData* sprite, int32_t width, int32_t height) {
  // Losing the bitmap counts as a change only for a sprite that was visible with a drawn size;
  // changed and wasVisible together then get its old rectangle erased.
  if (!sprite->bitmap) {
    const bool shown = sprite->visible && sprite->drawnWidth > 0 && sprite->drawnHeight > 0;
    sprite->wasVisible = shown;
    sprite->visible = 0;
    if (shown) sprite->changed = 1;
    return;
  }
  const int64_t sx = sub32(sprite->x, s->scrollX), sy = sub32(sprite->y, s->scrollY);
  const int32_t bw = sprite->bitmap->width, bh = sprite->bitmap->height;
  sprite->wasVisible = sprite->visible;
  // A sprite that ends exactly at the left or top edge still counts as visible: sx -32 with width
  // 32 gives 0. One that starts at the right or bottom edge does not. The sums are 64-bit, so they
  // cannot overflow.
  sprite->visible = sx < width && sx + bw >= 0 && sy < height && sy + bh >= 0;
  if (sprite->x != sprite->drawnX || sprite->y != sprite->drawnY || bw != sprite->drawnWidth ||
      bh != sprite->drawnHeight)
    sprite->changed = 1;
}

}  // namespace

void setComposeReference(bool enabled) { reference = enabled; }
bool composeReference() { return reference; }

void composeByReference(SurfaceData* surface) {
  const int32_t width = surface->screenBuffer->width, height = surface->screenBuffer->height;
  const uint32_t n = surface->sprites.count;
  // What a fast path kept no longer tells what is on screen once this one
  // has drawn; nor can the screen be taken to show the overlaps in order.
  if (ComposeState* state = surface->composition) state->overlaps.forget();
  surface->orderUnknown = 1;
  shiftScreen(surface);
  for (uint32_t i = 0; i < n; ++i) classify(surface, at(surface, i), width, height);
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = at(surface, i);
    if (sprite->changed && sprite->wasVisible) sprite->needsErase = 1;
  }
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* erased = at(surface, i);
    if (!erased->needsErase) continue;
    // Touched sprites are marked changed but not needsErase, so an erasure does not spread on to
    // their neighbours.
    for (uint32_t j = 0; j < n; ++j) {
      SpriteData* other = at(surface, j);
      if (other->wasVisible && !other->needsErase && drawnRectsOverlap(erased, other)) other->changed = 1;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = at(surface, i);
    if (!drawable(sprite) || sprite->needsDraw) continue;
    bool mark = !sprite->wasVisible || sprite->needsErase || sprite->changed;
    // Going in list order lets marks chain: a sprite marked here can in turn mark a later one that
    // overlaps it with a higher priority. Equal priorities do not mark each other.
    for (uint32_t j = 0; j < i && !mark; ++j) {
      const SpriteData* under = at(surface, j);
      mark = under->priority < sprite->priority && under->needsDraw && drawable(under) && spritesOverlap(under, sprite);
    }
    if (mark) sprite->needsDraw = 1;
  }
  // All erasures come before the first drawing, or one could wipe pixels just drawn.
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = at(surface, i);
    if (!sprite->needsErase) continue;
    eraseSprite(surface, sprite);
    sprite->needsErase = 0;
    // Erased for good: nothing of it is on screen until it has a picture.
    if (!sprite->bitmap) sprite->drawnWidth = sprite->drawnHeight = 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = at(surface, i);
    if (sprite->needsDraw) drawSprite(surface, sprite);
    sprite->needsDraw = 0;
    sprite->markedEarlier = 0;
  }
  flushToScreen(surface);
}
