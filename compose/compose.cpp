// One frame in four steps: classify, plan, run the path, flush. Which path
// runs when, and what each relies on: compose/README.md.
#include "compose/compose.h"

#include "compose/compose_state.h"
#include "compose/dirty_cells.h"
#include "compose/every_walk.h"
#include "compose/first_walk.h"
#include "compose/flush.h"
#include "compose/reference_walks.h"
#include "compose/refill.h"
#include "compose/screen_shift.h"
#include "compose/steps.h"
#include "compose/touched_walks.h"

using namespace composing;

namespace {

bool keptOverlaps = true;

// The screen shows every overlap in list order, as drawing every sprite
// whole in list order would: nothing since left that unknown, no equal
// priorities side by side (they do not redraw each other) and no rectangle
// across the ends of the 16-bit plane (where the overlap tests miss).
bool inOrder(const SurfaceData* surface, const FrameFacts& f) { return f.ordered && !surface->orderUnknown; }

// One copy of the background makes every erasure: it pays when they cover
// more than half of the screen, and it gives the reference's frame when no
// sprite is kept on screen, or the kept ones, drawn again whole in list
// order over it, show as they did.
bool refills(const SurfaceData* surface, const FrameFacts& f) {
  return f.anyErased && (!f.shownKept || (inOrder(surface, f) && !f.keptStale)) &&
         refillPays(surface, f.erasedArea, f.shownKept);
}

// After a refill with no sprite kept, or with every cell dirty already (so
// which sprites are marked cannot change what reaches the window), every
// sprite on screen is drawn whole as it is decided, in one walk.
bool drawsAtOnce(const SurfaceData* surface, const FrameFacts& f) { return !f.shownKept || everyCellDirty(surface); }

// A sprite in place is on screen with what lies over it where this frame
// writes nothing, when the screen shows the overlaps in order: drawn only
// over what the frame wrote, it gives the pixels of drawing it whole.
bool clips(const SurfaceData* surface, const FrameFacts& f, bool refill) {
  return inOrder(surface, f) && f.anyInPlace && !refill;
}

// The kept overlap rows name what each sprite touches: when they are up to
// date and no kept sprite left the screen, the touched walks serve.
bool touchesOnly(const FrameFacts& f, bool clipping) { return clipping && f.overlapsKept && !f.keptHidden; }

}  // namespace

void setComposeKeptOverlaps(bool enabled) { keptOverlaps = enabled; }
bool composeKeptOverlaps() { return keptOverlaps; }

void composeFrame(SurfaceData* surface) {
  if (!hasBuffers(surface)) return;
  ComposeState* const state = surface->composition;
  // Without its state (memory was short), or when asked, the reference walks.
  if (!state || composeReference()) {
    composeByReference(surface);
    return;
  }

  // 1. Classify (first_walk.h).
  const FrameFacts facts = firstWalk(surface, *state, keptOverlaps);

  // 2. Plan.
  FramePlan plan;
  plan.refill = refills(surface, facts);
  plan.atOnce = plan.refill && drawsAtOnce(surface, facts);
  plan.keptOver = plan.refill && !plan.atOnce;
  plan.clipping = clips(surface, facts, plan.refill) &&
                  state->damage.begin(surface->screenBuffer->width, surface->screenBuffer->height);
  const bool touchedOnly = touchesOnly(facts, plan.clipping);
  if (!facts.ordered) surface->orderUnknown = 1;

  // 3. Run the path.
  if (plan.refill) {
    refillFromBackground(surface);
    shiftScreen(surface, true);  // the refill shows the background where the shift would have moved it
  } else {
    shiftScreen(surface);
  }
  if (!facts.anyWork) {
    // No sprite changed, marked or new on screen: the walks would erase,
    // mark and draw nothing.
    if (facts.ordered && !facts.anyDrawable) surface->orderUnknown = 0;
  } else if (touchedOnly) {
    walkTouched(surface, *state, facts.wipedLate);
  } else {
    const bool allWhole = walkEvery(surface, *state, plan, facts.anyErased);
    // Every sprite on screen drawn whole, in list order: overlaps show in it.
    if (facts.ordered && allWhole) surface->orderUnknown = 0;
  }

  // 4. Flush.
  flushToScreen(surface);
}
