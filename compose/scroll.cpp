#include "compose/scroll.h"

#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "compose/bitmap_watch.h"
#include "compose/buffers.h"
#include "compose/compose.h"
#include "compose/compose_state.h"
#include "compose/control_hold.h"
#include "compose/dirty_cells.h"
#include "compose/reference_walks.h"
#include "compose/screen_shift.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

namespace {

constexpr int32_t kTile = 64;
constexpr int32_t kMaxOrigin = 128;
// A longer move in one call paints only the strips of tiles that are still
// in the buffer when it ends; a shorter one paints every strip it passes.
constexpr int64_t kLongMove = 65536;

int64_t magnitude(int32_t v) { return v < 0 ? -int64_t(v) : v; }

// Moves the origin towards 0..128 by whole tiles, as that many shifts would,
// leaving `remaining` shifts to be done.
void skipShifts(int32_t& origin, int64_t remaining) {
  if (origin < 0) {
    const int64_t shifts = (-int64_t(origin) + kTile - 1) / kTile;
    if (shifts > remaining) origin = int32_t(origin + (shifts - remaining) * kTile);
  } else if (origin > kMaxOrigin) {
    const int64_t shifts = (int64_t(origin) - kMaxOrigin + kTile - 1) / kTile;
    if (shifts > remaining) origin = int32_t(origin - (shifts - remaining) * kTile);
  }
}

// Slides the background buffer by whole tiles until the origin along one
// axis is back within 0..128, painting the strip of tiles that each shift
// brings into the buffer.
void slideBackground(SurfaceData* s, bool horizontal, int32_t move) {
  int32_t& origin = horizontal ? s->bufferOriginX : s->bufferOriginY;
  if (magnitude(move) > kLongMove && s->backgroundBuffer) {
    const SurfaceBitmap* background = s->backgroundBuffer;
    skipShifts(origin, (horizontal ? background->width : background->height) / kTile + 1);
  }
  for (;;) {
    SurfaceBitmap* background = s->backgroundBuffer;
    if (!background) {
      skipShifts(origin, 0);  // closed by a handler: nothing left to paint
      return;
    }
    const int32_t bw = background->width;
    const int32_t bh = background->height;
    // A write of ScrollX or ScrollY can leave tile edges off the strip's
    // edges; then every tile that touches the strip is painted.
    const int32_t scroll = horizontal ? s->scrollX : s->scrollY;
    const bool onTileEdges = (uint32_t(scroll) - uint32_t(origin)) % kTile == 0;
    if (origin < 0) {
      horizontal ? background->shift(kTile, 0) : background->shift(0, kTile);
      origin += kTile;
      const int32_t extent = onTileEdges ? 1 : kTile - 1;
      horizontal ? paintBackgroundRegion(s, 0, 0, extent, bh) : paintBackgroundRegion(s, 0, 0, bw, extent);
    } else if (origin > kMaxOrigin) {
      horizontal ? background->shift(-kTile, 0) : background->shift(0, -kTile);
      origin -= kTile;
      const int32_t start = onTileEdges ? kTile - 1 : kTile;
      const int32_t extent = onTileEdges ? 0 : kTile - 1;
      horizontal ? paintBackgroundRegion(s, bw - start, 0, extent, bh)
                 : paintBackgroundRegion(s, 0, bh - start, bw, extent);
    } else {
      return;
    }
  }
}

// The sprites that reach into a refilled strip lost pixels there.
void markCutSprites(SurfaceData* s, int32_t dx, int32_t dy, int32_t width, int32_t height) {
  for (uint32_t i = 0; i < s->sprites.count; ++i) {
    SpriteData* sprite = s->sprites.get<SpriteData>(i);
    if (!sprite->bitmap || !sprite->visible) continue;
    const int64_t sx = sub32(sprite->x, s->scrollX);
    const int64_t sy = sub32(sprite->y, s->scrollY);
    const int64_t bw = sprite->bitmap->width;
    const int64_t bh = sprite->bitmap->height;
    if ((dx > 0 && sx + bw + dx > width) || (dx < 0 && sx + dx < 0) || (dy > 0 && sy + bh + dy > height) ||
        (dy < 0 && sy + dy < 0))
      markForRedraw(s, sprite);
  }
}

}  // namespace

void scrollView(SurfaceData* surface, int32_t dx, int32_t dy, bool leaveShift) {
  ControlHold hold(surface->control);  // PaintTile handlers run inside
  if (!surface->backgroundBuffer) rebuildBuffers(surface);
  SurfaceBitmap* screen = surface->screenBuffer;
  if (!surface->blitter || !screen || !surface->backgroundBuffer) {
    // Nothing built: only the view moves, and a later rebuild paints it there.
    surface->scrollX = add32(surface->scrollX, dx);
    surface->scrollY = add32(surface->scrollY, dy);
    return;
  }
  const BitmapWatch screenWatch(screen);
  const int32_t width = screen->width;
  const int32_t height = screen->height;
  const int32_t scrollX = add32(surface->scrollX, dx);
  const int32_t scrollY = add32(surface->scrollY, dy);
  // Nothing of the old view stays in view: the whole screen is refilled.
  const bool wholeView = magnitude(dx) >= width || magnitude(dy) >= height;
  // Within 0..128 the origins slide nothing, so no handler can see the
  // screen before the composition that follows.
  const int64_t originX = int64_t(surface->bufferOriginX) + dx, originY = int64_t(surface->bufferOriginY) + dy;
  ComposeState* const state = surface->composition;
  const bool deferred = leaveShift && state && !composeReference() && !wholeView && originX >= 0 &&
                        originX <= kMaxOrigin && originY >= 0 && originY <= kMaxOrigin;
  // The screen moves first, so that a handler repainting a tile during the
  // slide puts it at its new place. A handler raised by the horizontal slide
  // sees ScrollY as it was: the screen moves down only after that slide.
  const bool splitShift = !wholeView && !deferred && dy != 0 && (originX < 0 || originX > kMaxOrigin);
  if (!wholeView && !deferred) screen->shift(lo16(neg32(dx)), splitShift ? 0 : lo16(neg32(dy)));
  surface->scrollX = scrollX;
  surface->bufferOriginX = add32(surface->bufferOriginX, dx);
  slideBackground(surface, true, dx);
  if (splitShift && surface->blitter && screenWatch.still(surface->screenBuffer)) screen->shift(0, lo16(neg32(dy)));
  surface->scrollY = add32(surface->scrollY, dy);
  surface->bufferOriginY = add32(surface->bufferOriginY, dy);
  slideBackground(surface, false, dy);
  if (!surface->blitter || !surface->screenBuffer || !surface->backgroundBuffer) return;  // closed by a handler
  if (!screenWatch.still(surface->screenBuffer) || surface->scrollX != scrollX || surface->scrollY != scrollY) {
    // A handler rebuilt or scrolled the surface meanwhile: start the view afresh.
    refillScreen(surface);
    return;
  }
  if (deferred)
    state->shift = ScreenShift{true, dx, dy};
  else
    refillStrips(surface, screen, dx, dy, wholeView);
  markDirty(surface, 0, 0, lo16(width), lo16(height));
  markCutSprites(surface, dx, dy, width, height);
}
