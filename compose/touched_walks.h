// The touched walks: decide, erase and draw only the sprites a frame
// touches, by the overlaps kept from the last composition.
//
// They assume what the clipping assumes (the screen shows every overlap in
// list order, so a sprite in place is on screen with what lies over it
// except where this frame writes), and that the kept overlap rows are up to
// date with the places of this frame and no kept sprite left the screen.
// Then the marks spread by the rows mark exactly what the walks over every
// sprite mark (a marked sprite brings along the drawable sprites after it
// whose rectangles overlap, and they theirs; equal priorities never stand
// side by side in an ordered screen), and a sprite in place drawn over the
// exact parts written under it writes the pixels drawing it whole would:
// the reference's frame, with the same copies to the window.
#pragma once

struct SurfaceData;
struct ComposeState;

namespace composing {

// `wipedLate`: the rows saved for the erasures cannot all serve (first_walk.h).
void walkTouched(SurfaceData* surface, ComposeState& state, bool wipedLate);

}  // namespace composing
