#include "compose/touched_walks.h"

#include "compose/compose.h"
#include "compose/compose_state.h"
#include "compose/dirty_cells.h"
#include "compose/steps.h"

namespace composing {

namespace {

template <class F>
void forEachPlace(const uint64_t* set, uint32_t words, F&& f) {
  for (uint32_t w = 0; w < words; ++w)
    for (uint64_t bits = set[w]; bits; bits &= bits - 1) f(w * 64 + uint32_t(__builtin_ctzll(bits)));
}

}  // namespace

// The marking spreads by the kept overlaps; a sprite in place is drawn over
// the exact parts of what was written that overlap it, not over damage
// cells, for the same pixels. (The screen shows the overlaps in order
// already: whether every sprite was drawn whole changes nothing.)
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
  for (uint32_t w = 0; w < words; ++w) sets.visit[w] |= sets.marked[w] & (~sets.still[w] | sets.hit[w]);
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

}  // namespace composing
