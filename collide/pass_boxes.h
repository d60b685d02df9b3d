// The boxes of a collision pass's entries as they were when last read, in
// arrays of 16-bit values, so that a row of the pass finds the next entry
// whose box meets its sprite's by scanning these arrays (blocks of them at a
// time) instead of every entry's record. What was read goes stale as soon as
// a Collision handler runs (it may move, change or close any sprite); the
// pass then reads the records themselves until it reads the boxes again.
#pragma once

#include <stdint.h>

#include <vector>

#include "collide/sprite_box.h"
#include "sprite/ptr_array.h"
#include "sprite/sprite_data.h"

class PassBoxes {
 public:
  // Room for n entries; false when memory is short.
  bool reserve(uint32_t n) noexcept;
  // Reads the boxes of entries first .. end - 1 (SpriteData records) from
  // their records; an entry without a bitmap meets nothing.
  void read(const PtrArray& entries, uint32_t first, uint32_t end);
  // The same for entry j, whose record is `sprite`.
  void readOne(uint32_t j, const SpriteData* sprite) {
    live_[j] = sprite->bitmap != nullptr;
    if (!sprite->bitmap) return;
    const SpriteBox b = spriteBox(sprite);
    left_[j] = b.left;
    top_[j] = b.top;
    right_[j] = b.right;
    bottom_[j] = b.bottom;
  }
  // The highest index below `below` whose box as read meets `box`
  // (boxesMeet), into *found; false when there is none.
  bool lastMeeting(uint32_t below, const SpriteBox& box, uint32_t* found) const;

 private:
  bool meets(uint32_t j, const SpriteBox& a) const;
  bool anyMeets(uint32_t first, const SpriteBox& a) const;

  std::vector<int16_t> left_, top_, right_, bottom_;
  std::vector<int16_t> live_;  // 1 when the entry had a bitmap
};
