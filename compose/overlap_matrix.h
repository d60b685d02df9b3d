// Which sprites' rectangles overlap (rects16Overlap), kept from one
// composition to the next as a bit matrix over the places in the list, so
// that a composition in which few sprites changed finds what a changed one
// brings along without testing every sprite against the others. Each
// composition gives every place its rectangle (none for a sprite that is not
// drawn); a place whose rectangle changed has its row and column made again.
//
// The rows are symmetric and leave out the place itself. When the places
// that changed are many, the matrix is dropped rather than kept up to date
// (and after the second such composition running sits out the next few, so
// that a scene where everything moves pays for the places only now and
// then); it is made whole again only once changes are few for two
// compositions running.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "plugin/host_abi.h"
#include "plugin/vector_sets.h"

class OverlapMatrix {
 public:
  static constexpr uint32_t kMaxWords = 64;  // words a row at most: 4096 places, rows of 512 bytes
  // How meets() tests the rectangles: with the best vectors the processor
  // has unless a test chooses (each gives the same bits).
  using Scan = VectorSet;
  void setScan(Scan scan) noexcept { scan_ = scan; }
  // Starts a composition of `count` places; false when the matrix cannot
  // serve one that large or memory is short, or for a few compositions
  // after two running in which many places changed (the rows are made
  // whole again when changes have stayed few).
  bool begin(uint32_t count) noexcept;
  // The rectangle of place i in this composition (every place, in order);
  // true when it is not the one placed there last.
  bool place(uint32_t i, const ControlBounds& r) noexcept {
    const uint64_t packed = pack(r);
    if (placed_[i] == packed) return false;
    placed_[i] = packed;
    left_[i] = r.left, top_[i] = r.top, right_[i] = r.right, bottom_[i] = r.bottom;
    changed_.push_back(i);
    return true;
  }
  bool placeNone(uint32_t i) noexcept { return place(i, kNone); }
  // What place() compares with, for a loop over many places that keeps it
  // at hand and calls place() only where same() is false.
  struct Placed {
    const uint64_t* rects;
    bool same(uint32_t i, const ControlBounds& r) const noexcept { return rects[i] == pack(r); }
  };
  Placed placed() const noexcept { return {placed_.data()}; }
  // Whether the rows hold the overlaps of place i with the rectangle `r`:
  // asked before the composition's place(i), it tells whether the rows of
  // the last one can answer what overlapped r then.
  bool holds(uint32_t i, const ControlBounds& r) const noexcept { return valid_ && placed_[i] == pack(r); }
  // Forgets what the rows hold, as when the sprites were drawn without it:
  // the next begin() makes them whole again.
  void forget() noexcept {
    valid_ = fewBefore_ = false;
    count_ = words_ = 0;
    rows_.clear();
  }
  // Brings the rows up to date with the rectangles placed; true when they
  // are, false when the matrix is dropped for this composition.
  bool update() noexcept;
  // Sets in `bits` (words() words) every place whose rectangle overlaps r.
  void meets(const ControlBounds& r, uint64_t* bits) const noexcept;
  // Adds to `marked` every place of `among` whose rectangle overlaps that of
  // a marked place of `among` before it, which then counts as marked for the
  // places after it (words() words each).
  void spread(uint64_t* marked, const uint64_t* among) const noexcept;
  const uint64_t* row(uint32_t i) const noexcept { return rows_.data() + size_t(i) * words_; }
  // Which words of row i have a bit set (bit w for word w), so that a walk
  // over a row skips the words that name no place.
  uint64_t reach(uint32_t i) const noexcept { return reach_[i]; }
  uint32_t words() const noexcept { return words_; }

 private:
  static constexpr ControlBounds kNone{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};  // meets nothing
  // A rectangle as one word, for the compares of place().
  static uint64_t pack(const ControlBounds& r) noexcept {
    uint64_t word;
    memcpy(&word, &r, sizeof word);
    return word;
  }
  static constexpr uint32_t kMaxCount = kMaxWords * 64;  // 2 MiB of rows at most
  void setRow(uint32_t i) noexcept;
  void meetsPlain(const ControlBounds& r, uint64_t* bits) const noexcept;
  void meetsSse2(const ControlBounds& r, uint64_t* bits) const noexcept;
  void meetsAvx2(const ControlBounds& r, uint64_t* bits) const noexcept;
  void setReach(uint32_t i) noexcept;

  Scan scan_ = bestVectorSet();
  uint32_t count_ = 0, words_ = 0;
  bool valid_ = false;       // rows_ holds the overlaps of the rectangles before this composition
  bool fewBefore_ = false;   // the last composition changed few places
  bool manyBefore_ = false;  // the last composition that kept the rows changed many places
  uint32_t resting_ = 0;     // compositions still to pass by after many changes
  std::vector<int16_t> left_, top_, right_, bottom_;  // per place, padded to whole words with kNone
  std::vector<uint64_t> placed_;                      // the same per place, packed
  std::vector<uint64_t> rows_;                        // count_ rows of words_ words
  std::vector<uint64_t> reach_;                       // per row, its words with a bit set
  std::vector<uint32_t> changed_;                     // places whose rectangle changed (room for all)
};
