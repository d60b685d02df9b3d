#include "compose/compose.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/blitter.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "compose/buffers.h"
#include "compose/compose_state.h"
#include "compose/control_hold.h"
#include "compose/damage_cells.h"
#include "compose/dirty_cells.h"
#include "compose/flush.h"
#include "compose/overlap_matrix.h"
#include "compose/rect16.h"
#include "compose/rect_cells.h"
#include "compose/reference_walks.h"
#include "compose/screen_shift.h"
#include "plugin/host_services.h"
#include "plugin/wrap.h"
#include "sprite/sprite_data.h"
#include "surface/surface_data.h"

namespace {

constexpr int32_t kTile = 64;

bool hasBuffers(const SurfaceData* s) { return s->blitter && s->screenBuffer && s->backgroundBuffer; }

SpriteData* spriteAt(const SurfaceData* s, uint32_t i) { return s->sprites.get<SpriteData>(i); }

// Can be drawn this composition: a picture, and on screen.
bool drawable(const SpriteData* sprite) { return sprite->bitmap && sprite->visible; }

ControlBounds currentRect(const Plane& plane, const SpriteData* sprite) {
  return rect16(plane, sprite->x, sprite->y, sprite->bitmap->width, sprite->bitmap->height);
}

// The copy of part of a sprite's picture, from (x, y) in it, onto the screen
// at (dx, dy), cut to the rectangle of its opaque pixels: outside that the
// copy would leave the screen as it is. None when nothing opaque is left.
void copyOpaque(SurfaceData* s, SurfaceBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t dx, int32_t dy) {
  const int32_t x0 = std::max(x, bitmap->opaqueLeft), y0 = std::max(y, bitmap->opaqueTop);
  const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, bitmap->opaqueRight));
  const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + height, bitmap->opaqueBottom));
  if (x0 >= x1 || y0 >= y1) return;
  s->blitter->copy(bitmap, x0, y0, x1 - x0, y1 - y0, s->screenBuffer, add32(dx, x0 - x), add32(dy, y0 - y));
}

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
  if (!bitmap || !sprite->visible || sprite->changed || sprite->needsErase || sprite->needsDraw || sprite->orderStale)
    return false;
  const int32_t x = sprite->x, y = sprite->y, bw = bitmap->width, bh = bitmap->height;
  if (x != sprite->drawnX || y != sprite->drawnY || bw != sprite->drawnWidth || bh != sprite->drawnHeight)
    return false;
  const int64_t sx = sub32(x, scrollX), sy = sub32(y, scrollY);
  if (!(sx < width && sx + bw >= 0 && sy < height && sy + bh >= 0)) return false;
  // Written only when they change: a record kept clean need not go back to memory.
  if (!sprite->wasVisible || sprite->markedEarlier) {
    sprite->wasVisible = 1;
    sprite->markedEarlier = 0;
  }
  return true;
}

ControlBounds drawnRect(const Plane& plane, const SpriteData* sprite) {
  return rect16(plane, sprite->drawnX, sprite->drawnY, sprite->drawnWidth, sprite->drawnHeight);
}

DamageCells::Rect drawnOnScreen(const SurfaceData* s, const SpriteData* sprite) {
  return {sub32(sprite->drawnX, s->scrollX), sub32(sprite->drawnY, s->scrollY), sprite->drawnWidth,
          sprite->drawnHeight};
}

DamageCells::Rect currentOnScreen(const SurfaceData* s, const SpriteData* sprite) {
  return {sub32(sprite->x, s->scrollX), sub32(sprite->y, s->scrollY), sprite->bitmap->width, sprite->bitmap->height};
}

int64_t visibleArea(const DamageCells::Rect& r, int32_t width, int32_t height) {
  const int64_t w = std::min<int64_t>(r.x + r.width, width) - std::max<int64_t>(r.x, 0);
  const int64_t h = std::min<int64_t>(r.y + r.height, height) - std::max<int64_t>(r.y, 0);
  return w > 0 && h > 0 ? w * h : 0;
}

// Drawn last where it stands now, whole, in its present place in the list,
// and not marked by a repainted tile or a scroll.
bool inPlace(const SpriteData* sprite) {
  return sprite->bitmap && sprite->wasVisible && !sprite->markedEarlier && !sprite->orderStale &&
         sprite->x == sprite->drawnX && sprite->y == sprite->drawnY && sprite->bitmap->width == sprite->drawnWidth &&
         sprite->bitmap->height == sprite->drawnHeight;
}

// drawSprite for a sprite in place: only over what the composition has
// written so far (and that part, drawn, counts as written). The same cells
// are marked as drawSprite marks them.
void drawOver(SurfaceData* surface, SpriteData* sprite, DamageCells& damage) {
  SurfaceBitmap* bitmap = sprite->bitmap;
  if (sprite->visible) {
    const DamageCells::Rect whole = currentOnScreen(surface, sprite);
    DamageCells::Rect part;
    if (damage.within(whole, part)) {
      copyOpaque(surface, bitmap, int32_t(part.x - whole.x), int32_t(part.y - whole.y), int32_t(part.width),
                 int32_t(part.height), int32_t(part.x), int32_t(part.y));
      damage.add(part);
    }
    markDirty(surface, lo16(whole.x), lo16(whole.y), lo16(bitmap->width), lo16(bitmap->height));
  }
  sprite->changed = 0;
}

// The area on screen of the sprites kept there, which a refill would draw
// again: asked only when the erasures cover more than half of the screen.
int64_t keptArea(const SurfaceData* surface, int32_t width, int32_t height) {
  int64_t area = 0;
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    const SpriteData* sprite = spriteAt(surface, i);
    if (sprite->wasVisible && !sprite->needsErase && sprite->bitmap)
      area += visibleArea(currentOnScreen(surface, sprite), width, height);
  }
  return area;
}

// A sprite kept on screen, drawn again where it stands after a refill.
void redrawKept(SurfaceData* surface, SpriteData* sprite) {
  const DamageCells::Rect at = currentOnScreen(surface, sprite);
  copyOpaque(surface, sprite->bitmap, 0, 0, int32_t(at.width), int32_t(at.height), int32_t(at.x), int32_t(at.y));
}

bool keptOverlaps = true;

// The first walk's state from one sprite to the next, for the kept overlaps.
struct FirstWalk {
  bool ordered = true, wipedLate = false;
  int32_t lastPriority = 0;
  PlaceSets::Word word;  // the sets' bits of the places of this word
};

// The first walk from place i on over the sprites kept where they were
// drawn, as keptAsDrawn finds them, in a loop of its own (the walk's general
// step keeps too much at hand for this one to run in registers): the place
// after the last of them, n or a sprite for the general step.
[[gnu::noinline]] uint32_t walkKept(const SurfaceData* s, ComposeState& state, uint32_t i, uint32_t n, int32_t width,
                                    int32_t height, FirstWalk& walk) {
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

template <class F>
void forEachPlace(const uint64_t* set, uint32_t words, F&& f) {
  for (uint32_t w = 0; w < words; ++w)
    for (uint64_t bits = set[w]; bits; bits &= bits - 1) f(w * 64 + uint32_t(__builtin_ctzll(bits)));
}

void endErasure(SpriteData* sprite) {
  if (!sprite->needsErase) return;
  sprite->needsErase = 0;
  // Erased for good: nothing of it is on screen until it has a picture.
  if (!sprite->bitmap) sprite->drawnWidth = sprite->drawnHeight = 0;
}

// Marked to be drawn, and so drawing over what lies under it.
bool drawnNow(const SpriteData* sprite) { return sprite->needsDraw && drawable(sprite); }

// The 16-bit world area around the screen, where the rectangles of the
// sprites on it lie (bar large ones, which the cells then test every time).
void beginAroundScreen(RectCells& cells, const SurfaceData* s, int32_t width, int32_t height) {
  constexpr int32_t kMargin = 256;
  const Plane plane = planeOf(s);
  const int32_t left = lo16(sub32(s->scrollX, plane.x)) - kMargin, top = lo16(sub32(s->scrollY, plane.y)) - kMargin;
  cells.begin(left, top, left + width + 2 * kMargin, top + height + 2 * kMargin);
}

// eraseSprite, with the copy left out when the screen holds the background
// there already.
void erase(SurfaceData* surface, SpriteData* sprite, bool copy) {
  SurfaceBitmap* screen = surface->screenBuffer;
  const int32_t sx = sub32(sprite->drawnX, surface->scrollX);
  const int32_t sy = sub32(sprite->drawnY, surface->scrollY);
  if (sx >= screen->width || int64_t(sx) + sprite->drawnWidth < 0 || sy >= screen->height ||
      int64_t(sy) + sprite->drawnHeight < 0)
    return;
  if (copy)
    surface->blitter->copy(surface->backgroundBuffer, add32(sx, surface->bufferOriginX),
                           add32(sy, surface->bufferOriginY), sprite->drawnWidth, sprite->drawnHeight, screen, sx, sy);
  markDirty(surface, lo16(sx), lo16(sy), lo16(sprite->drawnWidth), lo16(sprite->drawnHeight));
}

// The drawing walk's step for one sprite, lower priorities first. A sprite
// that stands where it was drawn, in its place in the list, and was not
// marked by a repainted tile or a scroll, is on screen already with what
// lies over it, except where this composition has written. Over a refill
// such a sprite is drawn again, whole, and marks no cell: it shows as it did.
void drawInTurn(SurfaceData* surface, DamageCells& damage, SpriteData* sprite, bool marked, bool keptOver, bool clipping,
                bool& allWhole) {
  endErasure(sprite);
  if (!marked && keptOver && drawable(sprite)) {
    redrawKept(surface, sprite);
  } else if (marked && clipping && inPlace(sprite)) {
    drawOver(surface, sprite, damage);
    if (sprite->visible) allWhole = false;
  } else if (marked) {
    drawSprite(surface, sprite);
    if (clipping && drawable(sprite)) damage.add(currentOnScreen(surface, sprite));
  } else if (drawable(sprite)) {
    allWhole = false;
  }
  sprite->needsDraw = 0;
  sprite->markedEarlier = 0;
}

// The walks that decide, erase and draw, over the sprites they touch only,
// when the screen shows every overlap in list order and the composition
// draws a sprite in place only over what it writes. The marking spreads by
// the kept overlaps and marks what the walks over every sprite mark; a
// sprite in place is drawn over the exact parts of what was written that
// overlap it, not over damage cells, for the same pixels. (The screen
// shows the overlaps in order already: whether every sprite was drawn
// whole changes nothing.)
void walkTouched(SurfaceData* surface, ComposeState& state, bool wipedLate) {
  OverlapMatrix& overlaps = state.overlaps;
  PlaceSets& sets = state.sets;
  const uint32_t words = sets.words;
  const Plane plane = planeOf(surface);
  if (wipedLate) {
    // Some erasure's rectangle, or some kept sprite's place, was not the
    // one the rows held.
    uint64_t* wiped = sets.wiped;
    std::fill(wiped, wiped + words, 0);
    forEachPlace(sets.erased, words, [&](uint32_t i) {
      uint64_t under[OverlapMatrix::kMaxWords];
      overlaps.meets(drawnRect(plane, spriteAt(surface, i)), under);
      for (uint32_t w = 0; w < words; ++w) wiped[w] |= under[w];
    });
  }
  for (uint32_t w = 0; w < words; ++w)
    sets.marked[w] = (sets.drawable[w] & (sets.fresh[w] | (sets.wiped[w] & sets.kept[w]))) | sets.marks[w];
  overlaps.spread(sets.marked, sets.drawable);
  using ScreenRect = PlaceSets::ScreenRect;
  const int32_t width = surface->screenBuffer->width, height = surface->screenBuffer->height;
  auto clipped = [&](const DamageCells::Rect& r) {
    return ScreenRect{int32_t(std::max<int64_t>(r.x, 0)), int32_t(std::max<int64_t>(r.y, 0)),
                      int32_t(std::min<int64_t>(r.x + r.width, width)),
                      int32_t(std::min<int64_t>(r.y + r.height, height))};
  };
  auto join = [](const ScreenRect& a, const ScreenRect& b) {
    return ScreenRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
  };
  // What a written rectangle e (on screen) covers of the sprite in place at
  // k joins what lies under it (`under`, `hit`); true when it covers any.
  auto writeUnder = [&](const ScreenRect& e, uint32_t k) {
    const PlaceSets::OnScreen& r = sets.onScreen[k];
    const ScreenRect x{std::max(e.x0, r.x), std::max(e.y0, r.y),
                       int32_t(std::min<int64_t>(e.x1, int64_t(r.x) + r.width)),
                       int32_t(std::min<int64_t>(e.y1, int64_t(r.y) + r.height))};
    if (x.x0 >= x.x1 || x.y0 >= x.y1) return false;
    ScreenRect& u = sets.under[k];
    const uint64_t bit = uint64_t(1) << (k % 64);
    u = sets.hit[k / 64] & bit ? join(u, x) : x;
    sets.hit[k / 64] |= bit;
    return true;
  };
  // Every erasure before any drawing (the marked sprites need no flag for it
  // meanwhile, as no query reads it), with what the erasures, and the
  // sprites in a new place, write under each sprite in place.
  uint32_t nextSaved = 0;
  auto writeEarly = [&](const SpriteData* sprite, uint32_t i) {
    const ScreenRect e = clipped(drawnOnScreen(surface, sprite));
    if (e.x0 >= e.x1 || e.y0 >= e.y1) return;
    uint64_t met[OverlapMatrix::kMaxWords];
    const uint64_t* over = met;
    while (nextSaved < sets.saved && sets.savedAt[nextSaved] < i) ++nextSaved;
    if (!wipedLate && nextSaved < sets.saved && sets.savedAt[nextSaved] == i)
      over = sets.savedRows.data() + size_t(nextSaved) * words;
    else
      overlaps.meets(drawnRect(plane, sprite), met);
    for (uint32_t w = 0; w < words; ++w)
      // (A row leaves out its own place: an erased sprite in place is under its erasure.)
      for (uint64_t bits = (over[w] | (w == i / 64 ? uint64_t(1) << (i % 64) : 0)) & sets.still[w]; bits;
           bits &= bits - 1)
        writeUnder(e, w * 64 + uint32_t(__builtin_ctzll(bits)));
  };
  for (uint32_t w = 0; w < words; ++w) sets.visit[w] = sets.erased[w] | sets.stale[w];
  forEachPlace(sets.visit, words, [&](uint32_t i) {
    SpriteData* sprite = spriteAt(surface, i);
    writeEarly(sprite, i);
    if (sprite->needsErase) erase(surface, sprite, true);
  });
  // What the drawing walk writes of a sprite joins what lies under the
  // marked sprites in place after it that it overlaps, which it visits then.
  auto writeOver = [&](uint32_t j, const ScreenRect& wrote) {
    const uint64_t* over = overlaps.row(j);
    const uint32_t first = j / 64;
    for (uint64_t any = overlaps.reach(j) & (~uint64_t(0) << first); any; any &= any - 1) {
      const uint32_t w = uint32_t(__builtin_ctzll(any));
      uint64_t bits = over[w] & sets.still[w] & sets.marked[w];
      if (w == first) bits &= ~uint64_t(0) << (j % 64) << 1;
      for (; bits; bits &= bits - 1) {
        const uint32_t k = w * 64 + uint32_t(__builtin_ctzll(bits));
        if (writeUnder(wrote, k)) sets.visit[w] |= uint64_t(1) << (k % 64);
      }
    }
  };
  // The drawing walk visits the sprites erased or in a new place, the marked
  // ones not in place, and the marked ones in place with something written
  // under them; the walk adds the last as it writes over them.
  for (uint32_t w = 0; w < words; ++w)
    sets.visit[w] |= sets.marked[w] & (~sets.still[w] | sets.hit[w]);
  bool allWhole = true;
  for (uint32_t w = 0; w < words; ++w) {
    // (The word is read again after each visit: a visit adds places after it.)
    for (uint64_t passed = 0, bits; (bits = sets.visit[w] & ~passed) != 0;) {
      const uint32_t b = uint32_t(__builtin_ctzll(bits));
      passed = ~(~uint64_t(0) << b << 1);
      const uint32_t i = w * 64 + b;
      SpriteData* sprite = spriteAt(surface, i);
      const bool marked = sets.marked[w] >> b & 1;
      ScreenRect wrote{0, 0, 0, 0};
      // (In place now as the first walk found it: nothing since touched it.)
      if (marked && (sets.still[w] >> b & 1)) {
        endErasure(sprite);
        if (sprite->visible) {
          const PlaceSets::OnScreen& whole = sets.onScreen[i];
          if (sets.hit[w] >> b & 1) {
            const ScreenRect& part = sets.under[i];
            copyOpaque(surface, sprite->bitmap, int32_t(int64_t(part.x0) - whole.x),
                       int32_t(int64_t(part.y0) - whole.y), part.x1 - part.x0, part.y1 - part.y0, part.x0, part.y0);
            wrote = part;
          }
          markDirty(surface, lo16(whole.x), lo16(whole.y), lo16(whole.width), lo16(whole.height));
        }
        // (needsDraw and markedEarlier are clear: a sprite marked early is not in place.)
        if (sprite->changed) sprite->changed = 0;
      } else {
        drawInTurn(surface, state.damage, sprite, marked, false, false, allWhole);
        if (marked && drawable(sprite)) wrote = clipped(currentOnScreen(surface, sprite));
      }
      if (wrote.x0 < wrote.x1 && wrote.y0 < wrote.y1) writeOver(i, wrote);
    }
  }
  // The marked sprites in place that nothing written reached show as they
  // are: only their cells, as drawing them would mark.
  if (!cellsToMark(surface)) return;
  for (uint32_t w = 0; w < words; ++w)
    for (uint64_t bits = sets.marked[w] & sets.still[w] & ~sets.visit[w]; bits; bits &= bits - 1) {
      const PlaceSets::OnScreen& whole = sets.onScreen[w * 64 + uint32_t(__builtin_ctzll(bits))];
      markDirty(surface, lo16(whole.x), lo16(whole.y), lo16(whole.width), lo16(whole.height));
    }
}

}  // namespace

void setComposeKeptOverlaps(bool enabled) { keptOverlaps = enabled; }
bool composeKeptOverlaps() { return keptOverlaps; }

void composeFrame(SurfaceData* surface) {
  if (!hasBuffers(surface)) return;
  ComposeState* const state = surface->composition;
  if (!state || composeReference()) {
    composeByReference(surface);
    return;
  }
  RectCells &erasures = state->erasures, &redraws = state->redraws;
  DamageCells& damage = state->damage;
  OverlapMatrix& overlaps = state->overlaps;
  PlaceSets& sets = state->sets;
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
  bool anyErased = false, shownKept = false, keptStale = false, anyInPlace = false;
  bool anyWork = false, anyDrawable = false;
  int64_t erasedArea = 0;
  // The overlaps kept from the last composition, when they can serve.
  const bool indexed = keptOverlaps && overlaps.begin(n) && sets.begin(overlaps.words(), n);
  bool keptHidden = false;
  FirstWalk walk;
  for (uint32_t i = 0; i < n; ++i) {
    if (indexed) {
      // What the steps below make of the sprites kept where they were
      // drawn: kept on screen and in place.
      const uint32_t next = walkKept(surface, *state, i, n, width, height, walk);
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
  const bool ordered = walk.ordered, wipedLate = walk.wipedLate;
  const bool overlapsKept = indexed && overlaps.update();
  // When every sprite that was on screen is erased, the screen becomes the
  // background: one copy of it serves all the erasures, when they cover
  // more than half of it. When the screen shows every overlap in list order,
  // the sprites kept on it can be drawn again over the copy, whole, as a
  // composition from nothing would draw them.
  const bool inOrder = ordered && !surface->orderUnknown;
  const bool refill = anyErased && (!shownKept || (inOrder && !keptStale)) &&
                      2 * erasedArea > int64_t(width) * height &&
                      2 * erasedArea > int64_t(width) * height + 4 * (shownKept ? keptArea(surface, width, height) : 0);
  // When every cell is dirty already, which sprites are marked cannot change
  // what reaches the window, and every sprite on screen can be drawn whole
  // in the walk that decides it, as after a refill that keeps none.
  const bool atOnce = refill && (!shownKept || everyCellDirty(surface));
  const bool keptOver = refill && !atOnce;
  const bool clipping = inOrder && anyInPlace && !refill && damage.begin(width, height);
  if (!ordered) surface->orderUnknown = 1;
  const bool touchedOnly = clipping && overlapsKept && !keptHidden;
  if (refill) {
    surface->blitter->copy(surface->backgroundBuffer, surface->bufferOriginX, surface->bufferOriginY, width, height,
                           surface->screenBuffer, 0, 0);
    shiftScreen(surface, true);  // the refill shows the background where the shift would have moved it
  } else {
    shiftScreen(surface);
  }
  // No sprite changed, marked or new on screen: the walks would erase, mark
  // and draw nothing.
  if (!anyWork) {
    if (ordered && !anyDrawable) surface->orderUnknown = 0;
    flushToScreen(surface);
    return;
  }

  if (touchedOnly) {
    walkTouched(surface, *state, wipedLate);
    flushToScreen(surface);
    return;
  }

  // One walk in list order decides each sprite on what came before it, then
  // erases it if it must:
  // - what an erasure wipes of a sprite must be drawn again;
  // - a sprite new on screen, changed or wiped is drawn, and every sprite to
  //   be drawn brings the visible sprites of higher priority over it along,
  //   and they theirs: the list ascends in priority, so each sprite is tested
  //   against the marked ones of lower priority before it; those of its own
  //   priority, the run from `run` on, join `redraws` once the priority rises.
  beginAroundScreen(redraws, surface, width, height);
  uint32_t run = 0;
  auto wiped = [&](const ControlBounds& r) {
    if (erasures.complete()) return erasures.meets(r);
    for (uint32_t j = 0; j < n; ++j)
      if (spriteAt(surface, j)->needsErase && rects16Overlap(r, drawnRect(plane, spriteAt(surface, j)))) return true;
    return false;
  };
  auto covered = [&](const ControlBounds& r) {
    if (redraws.complete()) return redraws.meets(r);
    for (uint32_t j = 0; j < run; ++j)
      if (drawnNow(spriteAt(surface, j)) && rects16Overlap(r, currentRect(plane, spriteAt(surface, j)))) return true;
    return false;
  };
  for (uint32_t i = 0; i < n; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    // The flags this walk reads, read before it writes any: a wide read of
    // flags just written one byte at a time stalls until the writes land.
    const bool wasVisible = sprite->wasVisible, erased = sprite->needsErase, stale = sprite->orderStale;
    bool changed = sprite->changed;
    // (A kept sprite drawn at once is drawn whether wiped or not.)
    if (anyErased && wasVisible && !erased && !(atOnce && drawable(sprite)) && !changed) {
      changed = wiped(drawnRect(plane, sprite));
      sprite->changed = changed;
    }
    if (!atOnce && sprite->priority != spriteAt(surface, run)->priority) {
      for (; run < i; ++run)
        if (drawnNow(spriteAt(surface, run))) redraws.add(currentRect(plane, spriteAt(surface, run)));
    }
    if (!atOnce && drawable(sprite) && !sprite->needsDraw &&
        (!wasVisible || erased || changed || covered(currentRect(plane, sprite))))
      sprite->needsDraw = 1;
    if (clipping && (erased || stale)) damage.add(drawnOnScreen(surface, sprite));
    // The flags and the drawn rectangle of an erased sprite stay as they are
    // until the walk has passed every sprite (the walks over the sprites
    // themselves, when memory is short, read them).
    if (erased) erase(surface, sprite, !refill);
    // After a refill the erasures write no pixel. Drawn at once, every
    // sprite on screen is drawn whole (with no sprite kept, each is new
    // there or erased), and no query reads the flags of the sprites passed.
    if (atOnce) {
      endErasure(sprite);
      if (sprite->needsDraw || drawable(sprite)) drawSprite(surface, sprite);
      sprite->needsDraw = 0;
      sprite->markedEarlier = 0;
    }
  }

  // Draw, lower priorities first.
  bool allWhole = true;
  for (uint32_t i = 0; i < n && !atOnce; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    drawInTurn(surface, damage, sprite, sprite->needsDraw, keptOver, clipping, allWhole);
  }
  // Every sprite on screen drawn whole, in list order: overlaps show in it.
  if (ordered && allWhole) surface->orderUnknown = 0;
  flushToScreen(surface);
}


void eraseSprite(SurfaceData* surface, SpriteData* sprite) {
  if (hasBuffers(surface)) erase(surface, sprite, true);
}

void drawSprite(SurfaceData* surface, SpriteData* sprite) {
  SurfaceBitmap* bitmap = sprite->bitmap;
  if (!bitmap) return;
  const int32_t bw = bitmap->width;
  const int32_t bh = bitmap->height;
  if (sprite->visible && hasBuffers(surface)) {
    const int32_t sx = sub32(sprite->x, surface->scrollX);
    const int32_t sy = sub32(sprite->y, surface->scrollY);
    copyOpaque(surface, bitmap, 0, 0, bw, bh, sx, sy);
    markDirty(surface, lo16(sx), lo16(sy), lo16(bw), lo16(bh));
  }
  sprite->drawnX = sprite->x;
  sprite->drawnY = sprite->y;
  sprite->drawnWidth = bw;
  sprite->drawnHeight = bh;
  sprite->changed = 0;
  sprite->orderStale = 0;
}

void markForRedraw(SurfaceData*, SpriteData* sprite) { sprite->needsDraw = 1; }

namespace {

// The plane of the surface a sprite is on; the world's own for one on none.
Plane planeOfSprite(const SpriteData* sprite) { return sprite->surface ? planeOf(sprite->surface) : Plane{}; }

}  // namespace

bool spritesOverlap(const SpriteData* a, const SpriteData* b) {
  if (!a->bitmap || !b->bitmap) return false;
  const Plane plane = planeOfSprite(a);
  return rects16Overlap(currentRect(plane, a), currentRect(plane, b));
}

bool drawnRectsOverlap(const SpriteData* a, const SpriteData* b) {
  const Plane plane = planeOfSprite(a);
  return rects16Overlap(drawnRect(plane, a), drawnRect(plane, b));
}

void redrawSurface(SurfaceData* surface) {
  ControlHold hold(surface->control);  // a rebuild runs PaintTile handlers
  checkBufferSize(surface);
  GraphicsTarget* target = surface->target;
  if (!hasBuffers(surface) || !target) return;
  surface->blitter->copyToTarget(surface->screenBuffer, 0, 0, lo16(target->width), lo16(target->height), target, 0, 0);
}

void repaintTile(SurfaceData* surface, int32_t column, int32_t row) {
  if (!hasBuffers(surface)) return;
  ControlHold hold(surface->control);
  const int32_t wx = mul32(column, kTile);
  const int32_t wy = mul32(row, kTile);
  paintBackgroundRegion(surface, add32(sub32(wx, surface->scrollX), add32(surface->bufferOriginX, 1)),
                        add32(sub32(wy, surface->scrollY), add32(surface->bufferOriginY, 1)), 0, 0);
  // The handler may have scrolled, rebuilt or closed the surface.
  if (!hasBuffers(surface)) return;
  const int32_t sx = sub32(wx, surface->scrollX);
  const int32_t sy = sub32(wy, surface->scrollY);
  surface->blitter->copy(surface->backgroundBuffer, add32(sx, surface->bufferOriginX), add32(sy, surface->bufferOriginY),
                         kTile, kTile, surface->screenBuffer, sx, sy);
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    SpriteData* sprite = spriteAt(surface, i);
    if (!drawable(sprite) || sprite->needsDraw) continue;
    // Relative to the tile, so that the test holds across the end of the world.
    const int64_t dx = sub32(sprite->x, wx);
    const int64_t dy = sub32(sprite->y, wy);
    if (dx < kTile && dx + sprite->bitmap->width > 0 && dy < kTile && dy + sprite->bitmap->height > 0)
      markForRedraw(surface, sprite);
  }
  // Every cell the tile covers on screen, its last column and row included.
  markCovered(surface, sx, sy, kTile, kTile);
}
