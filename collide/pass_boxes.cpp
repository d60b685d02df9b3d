#include "collide/pass_boxes.h"

#include <new>

namespace {

// Entries tested together, a multiple of every vector width.
constexpr uint32_t kBlock = 32;

}  // namespace

bool PassBoxes::reserve(uint32_t n) noexcept {
  // Whole blocks, so that a block never reads past the arrays.
  const size_t size = (size_t(n) + kBlock - 1) / kBlock * kBlock;
  try {
    for (std::vector<int16_t>* v : {&left_, &top_, &right_, &bottom_, &live_}) v->assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void PassBoxes::read(const PtrArray& entries, uint32_t first, uint32_t end) {
  for (uint32_t k = first; k < end; ++k) readOne(k, entries.get<SpriteData>(k));
}

bool PassBoxes::meets(uint32_t j, const SpriteBox& a) const {
  return live_[j] && boxesMeet(a, SpriteBox{left_[j], top_[j], right_[j], bottom_[j]});
}

// The test of boxesMeet over a block, without a branch, so that it vectorises.
bool PassBoxes::anyMeets(uint32_t first, const SpriteBox& a) const {
  const int16_t* l = &left_[first];
  const int16_t* t = &top_[first];
  const int16_t* r = &right_[first];
  const int16_t* b = &bottom_[first];
  const int16_t* live = &live_[first];
  int16_t any = 0;
  for (uint32_t k = 0; k < kBlock; ++k)
    any |= int16_t(live[k] & !((a.right < l[k]) | (r[k] < a.left) | (a.bottom < t[k]) | (b[k] < a.top)));
  return any != 0;
}

bool PassBoxes::lastMeeting(uint32_t below, const SpriteBox& box, uint32_t* found) const {
  uint32_t j = below;
  for (; j % kBlock != 0; --j) {
    if (meets(j - 1, box)) {
      *found = j - 1;
      return true;
    }
  }
  for (; j > 0; j -= kBlock) {
    if (!anyMeets(j - kBlock, box)) continue;
    for (uint32_t k = j; k-- > j - kBlock;) {
      if (meets(k, box)) {
        *found = k;
        return true;
      }
    }
  }
  return false;
}
