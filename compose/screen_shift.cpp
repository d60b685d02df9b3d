/*
 * Fills from the background the strips that a moved screen buffer exposes, at once or later from
 * the shift kept in ComposeState. Background positions are screen positions plus the buffer
 * origin.
 */
#include "compose/screen_shift.h"

#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "compose/compose_state.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

// Brings back from the background what the shift of the screen uncovered.
void refillStrips(SurfaceData* s, SurfaceBitmap* screen, int32_t dx, int32_t dy, bool wholeView) {
  SurfaceBitmap* background = s->backgroundBuffer;
  Blitter* blitter = s->blitter;
  const int32_t ox = s->bufferOriginX;
  const int32_t oy = s->bufferOriginY;
  const int32_t width = screen->width;
  const int32_t height = screen->height;
  if (wholeView) {
    blitter->copy(background, ox, oy, width, height, screen, 0, 0);
    return;
  }
  // Here |dx| < width and |dy| < height: every value fits in 16 bits.
  if (dx < 0) {
    blitter->copy(background, ox, oy, -dx, height, screen, 0, 0);
  } else if (dx > 0) {
    // With width 800 and dx 10, e is 790: columns 790 to 799 are the ones uncovered on the right.
    const int32_t e = width - dx;
    blitter->copy(background, e + ox, oy, dx, height, screen, e, 0);
  }
  // When both axes move, the two strips share a corner, copied twice with the same pixels.
  if (dy < 0) {
    blitter->copy(background, ox, oy, width, -dy, screen, 0, 0);
  } else if (dy > 0) {
    const int32_t e = height - dy;
    blitter->copy(background, ox, e + oy, width, dy, screen, 0, e);
  }
}

void shiftScreen(SurfaceData* surface, bool dropped) {
  ComposeState* state = surface->composition;
  if (!state || !state->shift.due) return;
  const ScreenShift later = state->shift;
  // Cleared before the exits below, so that a dropped shift is not made by a later call.
  state->shift.due = false;
  SurfaceBitmap* screen = surface->screenBuffer;
  if (dropped || !surface->blitter || !screen || !surface->backgroundBuffer) return;
  screen->shift(lo16(neg32(later.dx)), lo16(neg32(later.dy)));
  refillStrips(surface, screen, later.dx, later.dy, false);
}
