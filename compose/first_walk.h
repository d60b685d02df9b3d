// The first walk of a composition: classifies every sprite (visible, was
// visible, changed), chooses the erasures, and gathers what the plan asks
// of the frame. When the kept overlaps serve it also gives each place its
// rectangle and fills the place sets of the touched walks; the sprites kept
// where they were drawn go through a loop of their own, which sets the
// flags the classification would (every flag is named in the record).
#pragma once

#include <stdint.h>

struct SurfaceData;
struct ComposeState;

namespace composing {

struct FrameFacts {
  bool indexed = false;       // the kept overlaps serve: places given, place sets filled
  bool overlapsKept = false;  // and the rows are up to date with the places
  bool anyErased = false;     // some sprite is to be erased
  bool shownKept = false;     // some sprite on screen is kept (not erased)
  bool keptStale = false;     // some kept sprite is in a new place in the list
  bool anyInPlace = false;    // some sprite is in place (steps.h)
  bool anyWork = false;       // some sprite changed, is marked, or is new on screen
  bool anyDrawable = false;   // some sprite is on screen now
  bool keptHidden = false;    // some kept sprite is off screen now (scrolled out)
  bool ordered = true;        // no equal priorities side by side, no rectangle across the plane's ends
  bool wipedLate = false;     // the rows saved for the erasures cannot all serve the touched walks
  int64_t erasedArea = 0;     // of the erasures, on screen
};

FrameFacts firstWalk(SurfaceData* surface, ComposeState& state, bool useKeptOverlaps);

}  // namespace composing
