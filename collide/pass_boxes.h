// The boxes of a collision pass's entries, cached in blocks (box_lanes.h), so
// that a row of the pass finds the next entry whose box meets its sprite's
// without looking at every entry's record.
//
// A Collision handler may move, change or close any sprite, so after each
// handler every block is stale, and a search that reaches a stale block
// checks it first. Positions are written by the host straight into the
// records, so the check reads every entry's x and y again and compares them
// with what the boxes were made from. Sprites get bitmaps only from the image
// cache, which counts them (bitmap/bitmap_handouts.h): while that count
// stands no entry has gained a bitmap or taken another, so the sizes hold; one
// that lost its bitmap keeps its box here and the caller passes it over. A
// block whose positions all hold is fresh again at once; any other is read
// again whole. A search never tests a stale block.
#pragma once

#include <stdint.h>

#include <vector>

#include "collide/box_lanes.h"
#include "collide/sprite_box.h"
#include "plugin/ptr_array.h"

class PassBoxes {
 public:
  // Searches with the fastest tester that this processor runs.
  PassBoxes();
  // Searches with the tester of that kind; canSearch(kind) must hold.
  explicit PassBoxes(BoxScanKind kind);
  static bool canSearch(BoxScanKind kind);

  // Room for the n entries of a pass, nothing read yet; false when memory is
  // short, and then every entry counts as meeting (the caller tests it fully).
  bool reserve(uint32_t n) noexcept;
  // The plane the boxes are taken in (sprite_box.h); (0, 0) unless set.
  // Set before the first search.
  void usePlane(const Plane& plane) { plane_ = plane; }
  // A handler ran: every block is stale.
  void forget();
  // The highest index below `below` whose box, as it is now, meets `box`,
  // into *found; false when there is none. `entries` are the pass's
  // SpriteData records. An entry that has no bitmap meets nothing, except
  // that one which lost its bitmap since it was read may still be answered:
  // the caller checks the record.
  bool lastMeeting(const PtrArray& entries, uint32_t below, const SpriteBox& box, uint32_t* found) {
    return search_(*this, entries, below, box, found);
  }

 private:
  friend struct BoxSearches;
  using Search = bool (*)(PassBoxes&, const PtrArray&, uint32_t below, const SpriteBox&, uint32_t* found);

  template <class Lanes>
  bool search(const PtrArray& entries, uint32_t below, const SpriteBox& box, uint32_t* found);
  bool positionsHold(const PtrArray& entries, uint32_t block) const;
  void read(const PtrArray& entries, uint32_t block);

  Search search_;
  Plane plane_;
  std::vector<BoxBlock> blocks_;
  std::vector<uint64_t> positions_;  // per entry, x and y as its box was made from them
  std::vector<uint64_t> readAt_;     // per block, the epoch of its last check; 0: never read
  uint64_t epoch_ = 1;
  uint64_t handouts_ = 0;  // gBitmapHandouts when the blocks were last all stale
  uint32_t count_ = 0;
  bool reserved_ = false;
};
