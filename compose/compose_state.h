// What the composition keeps for one surface from one frame to the next:
// made with the surface's buffers, deleted with them. A surface without it
// (memory was short) composes by the reference walks, which keep nothing.
#pragma once

#include <stdint.h>

#include "compose/damage_cells.h"
#include "compose/overlap_matrix.h"
#include "compose/place_sets.h"
#include "compose/rect_cells.h"

// The shift of the screen buffer that a scroll left to the composition that
// follows at once (a scroll that paints no tile runs no handler, so nothing
// sees the screen in between).
struct ScreenShift {
  bool due = false;
  int32_t dx = 0, dy = 0;
};

struct ComposeState {
  // Kept for their memory (a composition runs no application code, so no
  // other one can use them meanwhile):
  RectCells erasures, redraws;  // the rectangles erased, and those drawn, so far
  DamageCells damage;           // what the composition wrote of the screen so far
  PlaceSets sets;               // the walks' sets by place in the list
  // Kept for what it tells the next composition as well:
  OverlapMatrix overlaps;  // which places' rectangles overlapped at the last one
  ScreenShift shift;       // left by the scroll just made, for this composition
};
