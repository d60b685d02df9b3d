// The dirty cells: the 128 x 128 squares of the screen that a composition
// changed and the flush copies to the window, one byte each (1: dirty), row
// by row, with a count of the clean ones kept while it is small.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "plugin/surface_data.h"
#include "plugin/wrap.h"

constexpr int32_t kCell = 128;
// The count of clean cells saturates here; past it the cells are not counted.
constexpr uint8_t kUncounted = 255;

// The cell holding v, in 16 bits: 0 gives -1 (and 128 gives 1).
inline int16_t cellIndex(int16_t v) { return int16_t(v > 0 ? v / kCell : (v + 1) / kCell - 1); }

// Some cell left to mark: kept, and not every one dirty already.
inline bool cellsToMark(const SurfaceData* surface) { return surface->dirtyCells && surface->cleanCells != 0; }

// Marks the cells of columns c0..c1 and rows r0..r1, cut to the grid.
inline void markCells(SurfaceData* surface, int64_t c0, int64_t c1, int64_t r0, int64_t r1) {
  uint8_t* cells = surface->dirtyCells;
  c0 = std::max<int64_t>(c0, 0);
  c1 = std::min<int64_t>(c1, surface->dirtyColumns - 1);
  r0 = std::max<int64_t>(r0, 0);
  r1 = std::min<int64_t>(r1, surface->dirtyRows - 1);
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) {
      uint8_t& cell = cells[c + r * surface->dirtyColumns];
      if (cell) continue;
      cell = 1;
      if (surface->cleanCells != kUncounted) --surface->cleanCells;
    }
  }
}

// Marks the cells under the rectangle (screen coordinates, 16-bit), from the
// cell holding (x, y) to the one holding (x + width, y + height). Inline: the
// composition marks a rectangle for every sprite it draws.
inline void markDirty(SurfaceData* surface, int16_t x, int16_t y, int16_t width, int16_t height) {
  if (!cellsToMark(surface)) return;
  markCells(surface, cellIndex(x), cellIndex(add16(x, width)), cellIndex(y), cellIndex(add16(y, height)));
}

// Marks the cells of every pixel the rectangle covers (screen coordinates in
// full; nothing when it is empty).
inline void markCovered(SurfaceData* surface, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (!cellsToMark(surface) || width <= 0 || height <= 0) return;
  auto cellOf = [](int64_t v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); };
  markCells(surface, cellOf(x), cellOf(x + width - 1), cellOf(y), cellOf(y + height - 1));
}

// Every cell dirty, as after a rebuild.
void markAllDirty(SurfaceData* surface);
// Every cell clean again, as after a copy to the window.
void clearDirtyCells(SurfaceData* surface);
// Every cell dirty (or none kept): a copy to the window takes the whole control.
bool everyCellDirty(const SurfaceData* surface);
