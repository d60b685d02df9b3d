/*
 * Finds, from the highest index down, the next entry whose cached box meets a given one, and reads
 * sprite records only for the blocks a search reaches. The constructor picks the search built for
 * one instruction set, and lastMeeting calls through that pointer. reserve starts a pass and
 * forget follows each handler. The epoch they share with search decides whether a block is tested
 * as it stands, checked by position first or read again whole.
 */
#include "collide/pass_boxes.h"

#include <new>

#include "bitmap/bitmap_handouts.h"
#include "plugin/sprite_data.h"

namespace {

// The inner casts to 32 bits keep the sign bits of a negative x out of y's half.
uint64_t positionOf(const SpriteData* s) { return uint64_t(uint32_t(s->x)) | uint64_t(uint32_t(s->y)) << 32; }

}  // namespace

// The search built once for each instruction set, the tester inlined.
struct BoxSearches {
  static bool plain(PassBoxes& p, const PtrArray& e, uint32_t below, const SpriteBox& box, uint32_t* found) {
    return p.search<PlainLanes>(e, below, box, found);
  }
#if defined(__x86_64__) || defined(__i386__)
  __attribute__((target("sse2"), flatten)) static bool sse2(PassBoxes& p, const PtrArray& e, uint32_t below,
                                                            const SpriteBox& box, uint32_t* found) {
    return p.search<Sse2Lanes>(e, below, box, found);
  }
  __attribute__((target("avx2"), flatten)) static bool avx2(PassBoxes& p, const PtrArray& e, uint32_t below,
                                                            const SpriteBox& box, uint32_t* found) {
    return p.search<Avx2Lanes>(e, below, box, found);
  }
#endif
};

bool PassBoxes::canSearch(BoxScanKind kind) { return canUse(kind); }

PassBoxes::PassBoxes() : PassBoxes(bestVectorSet()) {}

PassBoxes::PassBoxes(BoxScanKind kind) : search_(&BoxSearches::plain) {
#if defined(__x86_64__) || defined(__i386__)
  if (kind == BoxScanKind::Sse2) search_ = &BoxSearches::sse2;
  if (kind == BoxScanKind::Avx2) search_ = &BoxSearches::avx2;
#else
  (void)kind;
#endif
}

bool PassBoxes::reserve(uint32_t n) noexcept {
  const size_t blocks = (size_t(n) + kBoxBlock - 1) / kBoxBlock;
  count_ = n;
  epoch_ = 1;
  handouts_ = gBitmapHandouts;
  try {
    blocks_.assign(blocks, BoxBlock{});
    positions_.resize(blocks * kBoxBlock);
    readAt_.assign(blocks, 0);
    reserved_ = true;
  } catch (const std::bad_alloc&) {
    reserved_ = false;
  }
  return reserved_;
}

// Raising the epoch makes all blocks stale without touching them.
void PassBoxes::forget() {
  ++epoch_;
  if (handouts_ == gBitmapHandouts) return;
  // Some sprite has a new bitmap: every block is read again whole.
  handouts_ = gBitmapHandouts;
  // Equal positions cannot show a changed size, so 0 forces the read.
  readAt_.assign(readAt_.size(), 0);
}

bool PassBoxes::positionsHold(const PtrArray& entries, uint32_t block) const {
  const uint32_t first = block * kBoxBlock;
  const uint32_t end = count_ - first < kBoxBlock ? count_ : first + kBoxBlock;
  // Gathers the differing bits of all entries, so it stays 0 only if none moved.
  uint64_t moved = 0;
  for (uint32_t k = first; k < end; ++k) moved |= positionOf(entries.get<SpriteData>(k)) ^ positions_[k];
  return moved == 0;
}

void PassBoxes::read(const PtrArray& entries, uint32_t block) {
  BoxBlock& b = blocks_[block];
  const uint32_t first = block * kBoxBlock;
  // In a short last block the lanes past the count keep the live 0 that reserve gave them.
  const uint32_t lanes = count_ - first < kBoxBlock ? count_ - first : kBoxBlock;
  for (uint32_t k = 0; k < lanes; ++k) {
    const SpriteData* sprite = entries.get<SpriteData>(first + k);
    const bool live = sprite->bitmap != nullptr;
    const SpriteBox box = live ? spriteBox(plane_, sprite) : SpriteBox{};
    b.left[k] = box.left;
    b.top[k] = box.top;
    b.right[k] = box.right;
    b.bottom[k] = box.bottom;
    b.live[k] = int16_t(-int16_t(live));
    positions_[first + k] = positionOf(sprite);
  }
}

template <class Lanes>
bool PassBoxes::search(const PtrArray& entries, uint32_t below, const SpriteBox& box, uint32_t* found) {
  // Without the cache each entry below is answered in turn, whatever its box.
  if (!reserved_) {
    if (below == 0) return false;
    *found = below - 1;
    return true;
  }
  const Lanes lanes(box);
  while (below > 0) {
    const uint32_t block = (below - 1) / kBoxBlock;
    if (readAt_[block] != epoch_) {
      // A block never read has no positions of this pass to compare: a leftover zero would match a
      // sprite at (0, 0) and leave its box unread.
      if (readAt_[block] == 0 || !positionsHold(entries, block)) read(entries, block);
      readAt_[block] = epoch_;
    }
    uint32_t hits = lanes.meeting(blocks_[block]);
    const uint32_t used = below - block * kBoxBlock;  // the lanes below `below`
    // With 3 lanes used the mask is 7, keeping lanes 0 to 2; a full block needs none.
    if (used < kBoxBlock) hits &= (1u << used) - 1;
    // The highest set bit is the nearest entry below: hits of binary 101 have 29 leading zeros,
    // giving lane 2.
    if (hits != 0) {
      *found = block * kBoxBlock + 31 - uint32_t(__builtin_clz(hits));
      return true;
    }
    below = block * kBoxBlock;
  }
  return false;
}
