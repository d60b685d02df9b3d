/*
 * Weighs one background copy over the whole screen against the separate erasures; deciding and
 * copying are separate calls, so the caller acts on the answer.
 */
#include "compose/refill.h"

#include "bitmap/blitter.h"
#include "compose/steps.h"

namespace composing {

int64_t keptArea(const SurfaceData* surface, int32_t width, int32_t height) {
  int64_t area = 0;
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    const SpriteData* sprite = spriteAt(surface, i);
    if (sprite->wasVisible && !sprite->needsErase && sprite->bitmap)
      area += visibleArea(currentOnScreen(surface, sprite), width, height);
  }
  return area;
}

bool refillPays(const SurfaceData* surface, int64_t erasedArea, bool shownKept) {
  const int32_t width = surface->screenBuffer->width, height = surface->screenBuffer->height;
  const int64_t screen = int64_t(width) * height;
  // On a 10000 pixel screen, 6000 erased give 12000 and pass the first test; 600 kept pixels raise
  // the bar to 12400 and refuse. The cheap test first spares the walk over the sprites.
  return 2 * erasedArea > screen && 2 * erasedArea > screen + 4 * (shownKept ? keptArea(surface, width, height) : 0);
}

void refillFromBackground(SurfaceData* surface) {
  surface->blitter->copy(surface->backgroundBuffer, surface->bufferOriginX, surface->bufferOriginY,
                         surface->screenBuffer->width, surface->screenBuffer->height, surface->screenBuffer, 0, 0);
}

}  // namespace composing
