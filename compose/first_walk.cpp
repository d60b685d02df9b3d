#include "compose/first_walk.h"

#include <stddef.h>
#include <string.h>

#include "compose/compose_state.h"
#include "compose/steps.h"

namespace composing {

namespace {

// The flag bytes of a record, named, read at once: the walk over the kept
// sprites asks six of them of every sprite.
struct SpriteFlags {
  uint8_t changed, wasVisible, visible, needsErase, needsDraw, markedEarlier, orderStale, reserved;
};
static_assert(offsetof(SpriteData, wasVisible) == offsetof(SpriteData, changed) + 1 &&
              offsetof(SpriteData, visible) == offsetof(SpriteData, changed) + 2 &&
              offsetof(SpriteData, needsErase) == offsetof(SpriteData, changed) + 3 &&
              offsetof(SpriteData, needsDraw) == offsetof(SpriteData, changed) + 4 &&
              offsetof(SpriteData, markedEarlier) == offsetof(SpriteData, changed) + 5 &&
              offsetof(SpriteData, orderStale) == offsetof(SpriteData, changed) + 6 &&
              sizeof(SpriteData) >= offsetof(SpriteData, changed) + sizeof(SpriteFlags));
SpriteFlags flagsOf(const SpriteData* sprite) {
  SpriteFlags flags;
  memcpy(&flags, &sprite->changed, sizeof flags);
  return flags;
}

// The classification of one sprite.
void classify(const SurfaceData* s, SpriteData* sprite, int32_t width, int32_t height) {
  if (!sprite->bitmap) {
    // A sprite that lost its picture shows its last one until that is
    // erased: erase it once, however recently it came into view.
    const bool shown = sprite->visible && sprite->drawnWidth > 0 && sprite->drawnHeight > 0;
    sprite->wasVisible = shown;
    sprite->visible = 0;
    if (shown) sprite->changed = 1;
    return;
  }
  const int64_t sx = sub32(sprite->x, s->scrollX);
  const int64_t sy = sub32(sprite->y, s->scrollY);
  const int32_t bw = sprite->bitmap->width;
  const int32_t bh = sprite->bitmap->height;
  sprite->wasVisible = sprite->visible;
  sprite->visible = sx < width && sx + bw >= 0 && sy < height && sy + bh >= 0;
  if (sprite->x != sprite->drawnX || sprite->y != sprite->drawnY || bw != sprite->drawnWidth ||
      bh != sprite->drawnHeight)
    sprite->changed = 1;
}

// On screen at the last composition and now, drawn there where it stands,
// with no flag raised (changed, to be erased or drawn, in a new place in
// the list): classify would find it kept, inPlace in place, and the first
// walk would change nothing of it but the flags of the last composition.
// Those are set here.
bool keptAsDrawn(SpriteData* sprite, int32_t scrollX, int32_t scrollY, int32_t width, int32_t height) {
  const SurfaceBitmap* bitmap = sprite->bitmap;
  const SpriteFlags flags = flagsOf(sprite);
  if (!bitmap || !flags.visible || (flags.changed | flags.needsErase | flags.needsDraw | flags.orderStale))
    return false;
  const int32_t x = sprite->x, y = sprite->y, bw = bitmap->width, bh = bitmap->height;
  if (x != sprite->drawnX || y != sprite->drawnY || bw != sprite->drawnWidth || bh != sprite->drawnHeight) return false;
  const int64_t sx = sub32(x, scrollX), sy = sub32(y, scrollY);
  if (!(sx < width && sx + bw >= 0 && sy < height && sy + bh >= 0)) return false;
  // Written only when they change: a record kept clean need not go back to memory.
  if (!flags.wasVisible || flags.markedEarlier) {
    sprite->wasVisible = 1;
    sprite->markedEarlier = 0;
  }
  return true;
}

// The first walk's state from one sprite to the next, for the kept overlaps.
struct WalkState {
  bool ordered = true, wipedLate = false;
  int32_t lastPriority = 0;
  PlaceSets::Word word;  // the sets' bits of the places of this word
};

// The first walk from place i on over the sprites kept where they were
// drawn, as keptAsDrawn finds them, in a loop of its own (the walk's general
// step keeps too much at hand for this one to run in registers): the place
// after the last of them, n or a sprite for the general step.
[[gnu::noinline]] uint32_t walkKept(const SurfaceData* s, ComposeState& state, uint32_t i, uint32_t n, int32_t width,
                                    int32_t height, WalkState& walk) {
  OverlapMatrix& overlaps = state.overlaps;
  PlaceSets& sets = state.sets;
  // All at hand in locals: the flags are written as bytes, which the
  // compiler must take to alias whatever else the loop reads from memory.
  constexpr uint32_t kAhead = 8;
  void* const* const items = s->sprites.items;
  const int32_t scrollX = s->scrollX, scrollY = s->scrollY;
  const Plane plane = planeOf(s);
  const OverlapMatrix::Placed placed = overlaps.placed();
  PlaceSets::OnScreen* const onScreen = sets.onScreen.data();
  bool ordered = walk.ordered, wipedLate = walk.wipedLate;
  int32_t lastPriority = walk.lastPriority;
  uint64_t kept = 0;  // the word's places found here
  auto put = [&](uint32_t w) {
    walk.word.drawable |= kept, walk.word.kept |= kept, walk.word.still |= kept;
    kept = 0;
    walk.word = sets.put(w, walk.word);
  };
  for (; i < n; ++i) {
    SpriteData* sprite = static_cast<SpriteData*>(items[i]);
    // The records lie where the host put them, out of the prefetcher's sight:
    // asked for a few sprites ahead, both lines a record may span.
    if (i + kAhead < n) {
      const char* ahead = static_cast<const char*>(items[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    if (!keptAsDrawn(sprite, scrollX, scrollY, width, height)) break;
    onScreen[i] = {sub32(sprite->x, scrollX), sub32(sprite->y, scrollY), sprite->drawnWidth, sprite->drawnHeight};
    const ControlBounds now = rect16(plane, sprite->x, sprite->y, sprite->drawnWidth, sprite->drawnHeight);
    const int32_t priority = sprite->priority;
    ordered = ordered & !((i > 0) & (lastPriority == priority)) & !RectCells::inverted(now);
    lastPriority = priority;
    if (!placed.same(i, now)) wipedLate = overlaps.place(i, now) | wipedLate;
    kept |= uint64_t(1) << (i % 64);
    if (i % 64 == 63 || i + 1 == n) put(i / 64);
  }
  walk.word.drawable |= kept, walk.word.kept |= kept, walk.word.still |= kept;
  walk.ordered = ordered, walk.wipedLate = wipedLate, walk.lastPriority = lastPriority;
  return i;
}

}  // namespace

FrameFacts firstWalk(SurfaceData* surface, ComposeState& state, bool useKeptOverlaps) {
  RectCells& erasures = state.erasures;
  OverlapMatrix& overlaps = state.overlaps;
  PlaceSets& sets = state.sets;
  const int32_t width = surface->screenBuffer->width;
  const int32_t height = surface->screenBuffer->height;
  const uint32_t n = surface->sprites.count;
  const Plane plane = planeOf(surface);
  // Classify, and choose the erasures. Drawing only where the screen changed
  // gives the frame of drawing whole sprites when the screen showed every
  // overlap in list order: not across equal priorities, which do not redraw
  // each other, nor across the ends of the 16-bit plane, where the overlap
  // tests miss.
  beginAroundScreen(erasures, surface, width, height);
  FrameFacts f;
  bool &anyErased = f.anyErased, &shownKept = f.shownKept, &keptStale = f.keptStale, &anyInPlace = f.anyInPlace;
  bool &anyWork = f.anyWork, &anyDrawable = f.anyDrawable, &keptHidden = f.keptHidden;
  int64_t& erasedArea = f.erasedArea;
  // The overlaps kept from the last composition, when they can serve.
  const bool indexed = f.indexed = useKeptOverlaps && overlaps.begin(n) && sets.begin(overlaps.words(), n);
  WalkState walk;
  for (uint32_t i = 0; i < n; ++i) {
    if (indexed) {
      // What the steps below make of the sprites kept where they were
      // drawn: kept on screen and in place.
      const uint32_t next = walkKept(surface, state, i, n, width, height, walk);
      if (next > i) anyDrawable = anyInPlace = shownKept = true;
      if (next == n) break;
      i = next;
    }
    SpriteData* sprite = spriteAt(surface, i);
    sprite->markedEarlier = sprite->needsDraw;
    classify(surface, sprite, width, height);
    anyWork = anyWork || sprite->changed || sprite->needsDraw || (drawable(sprite) && !sprite->wasVisible);
    anyDrawable = anyDrawable || drawable(sprite);
    // (Asked of every sprite only for the kept overlaps' sets.)
    const bool still = (indexed || !anyInPlace) && inPlace(sprite);
    anyInPlace = anyInPlace || still;
    if (indexed && still) {
      const DamageCells::Rect at = currentOnScreen(surface, sprite);
      sets.onScreen[i] = {int32_t(at.x), int32_t(at.y), int32_t(at.width), int32_t(at.height)};
    }
    if (walk.ordered && ((i > 0 && walk.lastPriority == sprite->priority) ||
                         (sprite->bitmap && RectCells::inverted(currentRect(plane, sprite))) ||
                         RectCells::inverted(drawnRect(plane, sprite))))
      walk.ordered = false;
    walk.lastPriority = sprite->priority;
    if (sprite->changed && sprite->wasVisible) {
      sprite->needsErase = 1;
      erasures.add(drawnRect(plane, sprite));
      anyErased = true;
      erasedArea += visibleArea(drawnOnScreen(surface, sprite), width, height);
      // What overlapped the rectangle when it was drawn, while the rows hold
      // it (and the kept sprites are where they were in the list: below).
      if (indexed && overlaps.holds(i, drawnRect(plane, sprite))) {
        const uint64_t* over = overlaps.row(i);
        for (uint32_t w = 0; w < sets.words; ++w) sets.wiped[w] |= over[w];
        sets.save(i, over);
      } else {
        walk.wipedLate = true;
      }
    } else if (sprite->wasVisible) {
      shownKept = true;
      keptStale = keptStale || sprite->orderStale;
    }
    if (indexed) {
      const bool shown = drawable(sprite), kept = sprite->wasVisible && !sprite->changed;
      const bool placed = shown ? overlaps.place(i, currentRect(plane, sprite)) : overlaps.placeNone(i);
      // A kept sprite, or one in place, in another place in the list: the
      // rows of the erasures name what was at each place.
      walk.wipedLate = walk.wipedLate || ((kept || still) && placed);
      // A kept sprite off screen now (scrolled out): the walks over every
      // sprite note it as wiped; the touched walks leave that to them.
      keptHidden = keptHidden || (kept && !shown);
      const uint32_t k = i % 64;
      PlaceSets::Word& word = walk.word;
      word.drawable |= uint64_t(shown) << k;
      word.fresh |= uint64_t(!sprite->wasVisible || sprite->changed) << k;
      word.kept |= uint64_t(kept) << k;
      word.erased |= uint64_t(sprite->needsErase) << k;
      word.stale |= uint64_t(sprite->orderStale) << k;
      word.early |= uint64_t(sprite->needsDraw) << k;
      word.still |= uint64_t(still) << k;
      if (k == 63 || i + 1 == n) word = sets.put(i / 64, word);
    }
  }
  f.ordered = walk.ordered;
  f.wipedLate = walk.wipedLate;
  f.overlapsKept = indexed && overlaps.update();
  return f;
}

}  // namespace composing
