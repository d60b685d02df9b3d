// The walks over every sprite: one in list order decides each sprite on
// what came before it and erases it if it must, one draws, lower priorities
// first. They decide as the reference walks do (what an erasure cuts is
// drawn again; a sprite drawn brings the sprites of higher priority over it
// along), asking the sets of rectangles instead of every sprite. The plan
// may let them draw a sprite in place only over what the frame wrote
// (`clipping`), refill first (`refill`), and then draw every sprite on
// screen whole in the first walk (`atOnce`) or the kept ones whole again in
// the second (`keptOver`): see compose/README.md.
#pragma once

struct SurfaceData;
struct ComposeState;

namespace composing {

struct FramePlan {
  bool refill = false;    // one copy of the background made the erasures
  bool atOnce = false;    // every sprite on screen drawn whole as it is decided
  bool keptOver = false;  // after a refill, the kept sprites drawn again whole
  bool clipping = false;  // a sprite in place drawn only over what the frame wrote
};

// Gives whether every sprite on screen was drawn whole.
bool walkEvery(SurfaceData* surface, ComposeState& state, const FramePlan& plan, bool anyErased);

}  // namespace composing
