// The shift of the screen buffer by a scroll, and the refill of what it
// uncovered; made by the scroll, or left by it to the composition that
// follows at once (ComposeState::shift).
#pragma once

#include <stdint.h>

struct SurfaceData;
class SurfaceBitmap;

// Brings back from the background what a shift of the screen by (-dx, -dy)
// uncovered; the whole screen when `wholeView`.
void refillStrips(SurfaceData* surface, SurfaceBitmap* screen, int32_t dx, int32_t dy, bool wholeView);
// Makes the shift a scroll left to the composition, when one is due, and
// clears it; with `dropped`, only clears it (the composition refills the
// whole screen from the background anyway). Nothing without buffers.
void shiftScreen(SurfaceData* surface, bool dropped = false);
