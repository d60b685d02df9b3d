#include "compose/every_walk.h"

#include "compose/compose.h"
#include "compose/compose_state.h"
#include "compose/steps.h"

namespace composing {

bool walkEvery(SurfaceData* surface, ComposeState& state, const FramePlan& plan, bool anyErased) {
  RectCells &erasures = state.erasures, &redraws = state.redraws;
  DamageCells& damage = state.damage;
  const bool refill = plan.refill, atOnce = plan.atOnce, keptOver = plan.keptOver, clipping = plan.clipping;
  const int32_t width = surface->screenBuffer->width;
  const int32_t height = surface->screenBuffer->height;
  const uint32_t n = surface->sprites.count;
  const Plane plane = planeOf(surface);
  // One walk in list order decides each sprite on what came before it, then
  // erases it if it must:
  // - what an erasure wipes of a sprite must be drawn again;
  // - a sprite new on screen, changed or wiped is drawn, and every sprite to
  //   be drawn brings the visible sprites of higher priority over it along,
  //   and they theirs: the list ascends in priority, so each sprite is tested
  //   against the marked ones of lower priority before it; those of its own
  //   priority, the run from `run` on, join `redraws` once the priority rises.
  beginAroundScreen(redraws, surface, width, height);
  uint32_t run = 0;
  auto wiped = [&](const ControlBounds& r) {
    if (erasures.complete()) return erasures.meets(r);
    for (uint32_t j = 0; j < n; ++j)
      if (spriteAt(surface, j)->needsErase && rects16Overlap(r, drawnRect(plane, spriteAt(surface, j)))) return true;
    return false;
  };
  auto covered = [&](const ControlBounds& r) {
    if (redraws.complete()) return redraws.meets(r);
    for (uint32_t j = 0; j < run; ++j)
      if (drawnNow(spriteAt(surface, j)) && rects16Overlap(r, currentRect(plane, spriteAt(surface, j)))) return true;
    return false;
  };
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    // The flags this walk reads, read before it writes any: a wide read of
    // flags just written one byte at a time stalls until the writes land.
    const bool wasVisible = sprite->wasVisible, erased = sprite->needsErase, stale = sprite->orderStale;
    bool changed = sprite->changed;
    // (A kept sprite drawn at once is drawn whether wiped or not.)
    if (anyErased && wasVisible && !erased && !(atOnce && drawable(sprite)) && !changed) {
      changed = wiped(drawnRect(plane, sprite));
      sprite->changed = changed;
    }
    if (!atOnce && sprite->priority != spriteAt(surface, run)->priority) {
      for (; run < i; ++run)
        if (drawnNow(spriteAt(surface, run))) redraws.add(currentRect(plane, spriteAt(surface, run)));
    }
    if (!atOnce && drawable(sprite) && !sprite->needsDraw &&
        (!wasVisible || erased || changed || covered(currentRect(plane, sprite))))
      sprite->needsDraw = 1;
    if (clipping && (erased || stale)) damage.add(drawnOnScreen(surface, sprite));
    // The flags and the drawn rectangle of an erased sprite stay as they are
    // until the walk has passed every sprite (the walks over the sprites
    // themselves, when memory is short, read them).
    if (erased) erase(surface, sprite, !refill);
    // After a refill the erasures write no pixel. Drawn at once, every
    // sprite on screen is drawn whole (with no sprite kept, each is new
    // there or erased), and no query reads the flags of the sprites passed.
    if (atOnce) {
      endErasure(sprite);
      if (sprite->needsDraw || drawable(sprite)) drawSprite(surface, sprite);
      sprite->needsDraw = 0;
      sprite->markedEarlier = 0;
    }
  }

  // Draw, lower priorities first.
  bool allWhole = true;
  for (uint32_t i = 0; i < n && !atOnce; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    drawInTurn(surface, damage, sprite, sprite->needsDraw, keptOver, clipping, allWhole);
  }
  return allWhole;
}

}  // namespace composing
