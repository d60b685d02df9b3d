/*
 * Sets, clears and tests the dirty cells as a whole, keeping cleanCells in step with the bytes so
 * that the test can often skip the scan.
 */
#include "compose/dirty_cells.h"

#include <string.h>

namespace {

size_t cellCount(const SurfaceData* s) { return s->dirtyCells ? size_t(s->dirtyColumns) * size_t(s->dirtyRows) : 0; }

}  // namespace

void markAllDirty(SurfaceData* surface) {
  if (surface->dirtyCells) memset(surface->dirtyCells, 1, cellCount(surface));
  surface->cleanCells = 0;
}

void clearDirtyCells(SurfaceData* surface) {
  const size_t count = cellCount(surface);
  if (count) memset(surface->dirtyCells, 0, count);
  // 300 cells store 255, which markDirty() never lowers, so everyCellDirty() must then scan the
  // bytes.
  surface->cleanCells = uint8_t(std::min<size_t>(count, kUncounted));
}

bool everyCellDirty(const SurfaceData* surface) {
  if (!surface->dirtyCells) return true;
  if (surface->cleanCells != kUncounted) return surface->cleanCells == 0;
  const size_t count = cellCount(surface);
  for (size_t i = 0; i < count; ++i)
    if (!surface->dirtyCells[i]) return false;
  return true;
}
