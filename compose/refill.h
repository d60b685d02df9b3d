// The refill: when the erasures of a frame cover more than half of the
// screen and leave nothing of the sprites on it, or only sprites that can be
// drawn again whole, one copy of the background serves them all.
//
// It assumes that the screen is the background wherever no sprite kept on
// it stands, once every erased sprite is gone: so it is after the copy. A
// kept sprite is then drawn again whole where it stands, in list order,
// which gives the reference's frame only when the screen showed the
// overlaps in list order before (no equal priorities next to each other,
// no rectangle across the ends of the 16-bit plane, no sprite in a new
// place in the list): the plan asks that before it refills with sprites
// kept. The erasures then write no pixel, but mark their cells as they
// would.
#pragma once

#include <stdint.h>

struct SurfaceData;

namespace composing {

// The area on screen of the sprites kept there, which a refill would draw
// again: asked only when the erasures cover more than half of the screen.
int64_t keptArea(const SurfaceData* surface, int32_t width, int32_t height);
// Whether the refill pays: the erasures cover more than half of the screen,
// and more than what drawing the kept sprites again costs besides.
bool refillPays(const SurfaceData* surface, int64_t erasedArea, bool shownKept);
// The copy of the visible background over the whole screen.
void refillFromBackground(SurfaceData* surface);

}  // namespace composing
