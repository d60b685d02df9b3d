// Moving the view over the world.
#pragma once

#include <stdint.h>

struct SurfaceData;

// Moves the view by (dx, dy) (32-bit, wrapping): builds the buffers first if
// there are none, slides the background by whole tiles, painting each strip
// of tiles that comes in, shifts the screen buffer and refills what it
// uncovered, marks every cell and the sprites the refilled strips cut. A
// move of more than 65536 pixels paints only the strips that stay in the
// buffer. When a PaintTile handler scrolls, rebuilds or closes the surface
// meanwhile, the view is refilled from the background (or left alone).
// Without buffers only ScrollX and ScrollY move. Does not compose. Holds a
// lock on the control meanwhile.
//
// With `leaveShift`, a move that paints no tile (so runs no handler) may
// leave the shift of the screen buffer and its refill to the composition
// that follows at once (the surface's ComposeState keeps it), which makes it
// unless it refills the whole screen from the background anyway; the caller
// then calls shiftScreen (screen_shift.h), which makes what is still due.
void scrollView(SurfaceData* surface, int32_t dx, int32_t dy, bool leaveShift = false);
