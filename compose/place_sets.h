// The sprites of a composition as sets of bits by place in the list, for
// the walks that the kept overlaps serve (see touched_walks.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <new>
#include <vector>

struct PlaceSets {
  // Drawn this composition; new on screen or changed; kept on screen;
  // to be erased; in a new place in the list; marked before it began;
  // over an erasure; marked; touched by the walks; with something written
  // under it; in place.
  uint64_t *drawable, *fresh, *kept, *erased, *stale, *marks, *wiped, *marked, *visit, *hit, *still;
  uint32_t words = 0;

  // On screen, the ends excluded; none where x0 >= x1 or y0 >= y1.
  struct ScreenRect {
    int32_t x0, y0, x1, y1;
  };
  // Per place: what the walks wrote of it so far, when `hit`.
  std::vector<ScreenRect> under;
  // Per place in place: where it stands on screen (its drawn rectangle, the
  // scroll taken off), from the first walk.
  struct OnScreen {
    int32_t x, y, width, height;
  };
  std::vector<OnScreen> onScreen;
  // The rows of the first erasures as the last composition left them, and
  // their places, ascending.
  static constexpr uint32_t kSavedRows = 64;
  std::vector<uint64_t> savedRows;
  uint32_t savedAt[kSavedRows];
  uint32_t saved = 0;
  void save(uint32_t i, const uint64_t* row) {
    if (saved == kSavedRows) return;
    std::copy(row, row + words, savedRows.begin() + ptrdiff_t(saved) * words);
    savedAt[saved++] = i;
  }

  bool begin(uint32_t wordsEach, uint32_t count) noexcept {
    words = wordsEach;
    try {
      store_.assign(size_t(kSets) * words, 0);
      under.resize(count);
      onScreen.resize(count);
      savedRows.resize(size_t(kSavedRows) * words);
      saved = 0;
    } catch (const std::bad_alloc&) {
      return false;
    }
    uint64_t** sets[kSets] = {&drawable, &fresh, &kept, &erased, &stale, &marks, &wiped, &marked, &visit, &hit, &still};
    for (uint32_t k = 0; k < kSets; ++k) *sets[k] = store_.data() + size_t(k) * words;
    return true;
  }
  // The bits of one word of the sets that the first walk gives.
  struct Word {
    uint64_t drawable = 0, fresh = 0, kept = 0, erased = 0, stale = 0, early = 0, still = 0;
  };
  // Stores word w; gives an empty one for the next.
  Word put(uint32_t w, const Word& bits) {
    drawable[w] = bits.drawable, fresh[w] = bits.fresh, kept[w] = bits.kept;
    erased[w] = bits.erased, stale[w] = bits.stale, marks[w] = bits.early, still[w] = bits.still;
    return Word{};
  }

 private:
  static constexpr uint32_t kSets = 11;
  std::vector<uint64_t> store_;
};
