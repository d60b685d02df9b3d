/*
 * Copies the composed screen buffer to the control at matching coordinates, in one piece or by
 * 128-pixel squares, then resets the marks for the next composition.
 */
#include "compose/flush.h"

#include <algorithm>

#include "bitmap/blitter.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "compose/buffers.h"
#include "compose/dirty_cells.h"
#include "plugin/host_services.h"
#include "plugin/surface_data.h"

void flushToScreen(SurfaceData* s) {
  GraphicsTarget* target = s->target;
  SurfaceBitmap* screen = s->screenBuffer;
  if (!target) return;  // the cells stay dirty until there is one
  const ControlBounds b = hostsvc::controlBounds(s->control);
  followControlOrigin(s, b);
  const int32_t width = std::max(int32_t(b.right) - b.left, 0);
  const int32_t height = std::max(int32_t(b.bottom) - b.top, 0);
  HostCopies copies(screen);
  // Also true when no cells are kept, so the loop below has an array to index.
  if (everyCellDirty(s)) {
    s->blitter->copyToTarget(screen, 0, 0, width, height, target, 0, 0);
  } else {
    for (int32_t j = 0; j < s->dirtyRows; ++j) {
      const int32_t y = j * kCell;
      for (int32_t i = 0; i < s->dirtyColumns; ++i) {
        if (!s->dirtyCells[i + j * s->dirtyColumns]) continue;
        const int32_t x = i * kCell;
        // Cut to the control's size: at width 300 the column at x = 256 copies 44 pixels, and one
        // at 384 clamps to 0.
        s->blitter->copyToTarget(screen, x, y, std::clamp(width - x, 0, kCell), std::clamp(height - y, 0, kCell),
                                 target, x, y);
      }
    }
  }
  clearDirtyCells(s);
}
