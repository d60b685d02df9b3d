// The runtime redraw and the PaintTile method (compose.h).
#include "bitmap/blitter.h"
#include "bitmap/graphics_target.h"
#include "compose/buffers.h"
#include "compose/compose.h"
#include "compose/control_hold.h"
#include "compose/dirty_cells.h"
#include "compose/steps.h"

using namespace composing;

namespace {

constexpr int32_t kTile = 64;

}  // namespace

void redrawSurface(SurfaceData* surface) {
  ControlHold hold(surface->control);  // a rebuild runs PaintTile handlers
  checkBufferSize(surface);
  GraphicsTarget* target = surface->target;
  if (!hasBuffers(surface) || !target) return;
  surface->blitter->copyToTarget(surface->screenBuffer, 0, 0, lo16(target->width), lo16(target->height), target, 0, 0);
}

void repaintTile(SurfaceData* surface, int32_t column, int32_t row) {
  if (!hasBuffers(surface)) return;
  ControlHold hold(surface->control);
  const int32_t wx = mul32(column, kTile);
  const int32_t wy = mul32(row, kTile);
  paintBackgroundRegion(surface, add32(sub32(wx, surface->scrollX), add32(surface->bufferOriginX, 1)),
                        add32(sub32(wy, surface->scrollY), add32(surface->bufferOriginY, 1)), 0, 0);
  // The handler may have scrolled, rebuilt or closed the surface.
  if (!hasBuffers(surface)) return;
  const int32_t sx = sub32(wx, surface->scrollX);
  const int32_t sy = sub32(wy, surface->scrollY);
  surface->blitter->copy(surface->backgroundBuffer, add32(sx, surface->bufferOriginX),
                         add32(sy, surface->bufferOriginY), kTile, kTile, surface->screenBuffer, sx, sy);
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    if (!drawable(sprite) || sprite->needsDraw) continue;
    // Relative to the tile, so that the test holds across the end of the world.
    const int64_t dx = sub32(sprite->x, wx);
    const int64_t dy = sub32(sprite->y, wy);
    if (dx < kTile && dx + sprite->bitmap->width > 0 && dy < kTile && dy + sprite->bitmap->height > 0)
      markForRedraw(surface, sprite);
  }
  // Every cell the tile covers on screen, its last column and row included.
  markCovered(surface, sx, sy, kTile, kTile);
}
