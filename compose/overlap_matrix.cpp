#include "compose/overlap_matrix.h"

#include <algorithm>
#include <new>

#include "plugin/rect_lanes.h"

namespace {

// Changed places past which keeping the rows up to date costs more than
// the composition's own walks over the sprites save.
uint32_t fewChanges(uint32_t count) { return std::max<uint32_t>(count / 4, 8); }

// Compositions that pass by without the matrix after a second one running
// of many changes.
constexpr uint32_t kRest = 7;

}  // namespace

bool OverlapMatrix::begin(uint32_t count) noexcept {
  changed_.clear();
  if (resting_) {
    --resting_;
    return false;
  }
  if (count == count_ && !rows_.empty()) return true;
  valid_ = fewBefore_ = false;
  count_ = words_ = 0;
  if (count == 0 || count > kMaxCount) return false;
  const uint32_t words = (count + 63) / 64;
  try {
    const size_t padded = size_t(words) * 64;
    left_.assign(padded, kNone.left);
    top_.assign(padded, kNone.top);
    right_.assign(padded, kNone.right);
    bottom_.assign(padded, kNone.bottom);
    placed_.assign(count, pack(kNone));
    rows_.assign(size_t(count) * words, 0);
    reach_.assign(count, 0);
    changed_.reserve(count);  // place() then never allocates
  } catch (const std::bad_alloc&) {
    rows_.clear();
    rows_.shrink_to_fit();
    reach_.clear();
    reach_.shrink_to_fit();
    return false;
  }
  count_ = count;
  words_ = words;
  return true;
}

// The rows of the places, 32 at a time, by the lane kernel of each
// instruction set: each gives the same bits.
template <class Lanes>
inline void meetsBy(const Lanes& lanes, const int16_t* left, const int16_t* top, const int16_t* right,
                    const int16_t* bottom, uint32_t words, uint64_t* bits) {
  for (uint32_t w = 0; w < words; ++w) {
    const size_t j = size_t(w) * 64;
    const LaneBlock low{left + j, top + j, right + j, bottom + j, nullptr};
    const LaneBlock high{left + j + 32, top + j + 32, right + j + 32, bottom + j + 32, nullptr};
    bits[w] = uint64_t(lanes.meeting(low)) | uint64_t(lanes.meeting(high)) << 32;
  }
}

void OverlapMatrix::meetsPlain(const ControlBounds& r, uint64_t* bits) const noexcept {
  meetsBy(PlainRectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom), left_.data(), top_.data(), right_.data(),
          bottom_.data(), words_, bits);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void OverlapMatrix::meetsAvx2(const ControlBounds& r,
                                                                       uint64_t* bits) const noexcept {
  meetsBy(Avx2RectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom), left_.data(), top_.data(), right_.data(),
          bottom_.data(), words_, bits);
}

__attribute__((target("sse2"), flatten)) void OverlapMatrix::meetsSse2(const ControlBounds& r,
                                                                       uint64_t* bits) const noexcept {
  meetsBy(Sse2RectLanes<LaneRule::Overlap>(r.left, r.top, r.right, r.bottom), left_.data(), top_.data(), right_.data(),
          bottom_.data(), words_, bits);
}
#else
void OverlapMatrix::meetsSse2(const ControlBounds& r, uint64_t* bits) const noexcept { meetsPlain(r, bits); }
void OverlapMatrix::meetsAvx2(const ControlBounds& r, uint64_t* bits) const noexcept { meetsPlain(r, bits); }
#endif

void OverlapMatrix::meets(const ControlBounds& r, uint64_t* bits) const noexcept {
  switch (scan_) {
    case Scan::Avx2: return meetsAvx2(r, bits);
    case Scan::Sse2: return meetsSse2(r, bits);
    case Scan::Plain: break;
  }
  meetsPlain(r, bits);
}

void OverlapMatrix::spread(uint64_t* marked, const uint64_t* among) const noexcept {
  for (uint32_t w = 0; w < words_; ++w) {
    // The marked places of this word in order: each adds only places after
    // it, so those still to visit are the marked ones past the last visited.
    const uint64_t in = among[w];
    uint64_t word = marked[w];
    for (uint64_t todo = word & in; todo; todo &= todo - 1) {
      const uint32_t b = uint32_t(__builtin_ctzll(todo));
      const uint64_t* over = row(w * 64 + b);
      const uint64_t added = over[w] & in & (~uint64_t(0) << b << 1);
      word |= added;
      todo |= added;
      // Every later word, whether the row has a place there or not: the same
      // count for every place of this word, so the processor foresees where
      // the loop ends, as it does not over the row's reach.
      for (uint32_t k = w + 1; k < words_; ++k) marked[k] |= over[k] & among[k];
    }
    marked[w] = word;
  }
}

void OverlapMatrix::setReach(uint32_t i) noexcept {
  const uint64_t* words = row(i);
  uint64_t reach = 0;
  for (uint32_t w = 0; w < words_; ++w) reach |= uint64_t(words[w] != 0) << w;
  reach_[i] = reach;
}

// Row i made again from the rectangles, and column i with it.
void OverlapMatrix::setRow(uint32_t i) noexcept {
  uint64_t* row = rows_.data() + size_t(i) * words_;
  uint64_t fresh[kMaxWords];
  meets(ControlBounds{top_[i], left_[i], bottom_[i], right_[i]}, fresh);
  fresh[i / 64] &= ~(uint64_t(1) << (i % 64));
  const uint64_t bit = uint64_t(1) << (i % 64);
  const uint32_t column = i / 64;
  for (uint32_t w = 0; w < words_; ++w) {
    for (uint64_t touched = row[w] | fresh[w]; touched; touched &= touched - 1) {
      const uint32_t j = w * 64 + uint32_t(__builtin_ctzll(touched));
      uint64_t& other = rows_[size_t(j) * words_ + column];
      other = (fresh[w] >> (j % 64) & 1) ? other | bit : other & ~bit;
      reach_[j] = other ? reach_[j] | uint64_t(1) << column : reach_[j] & ~(uint64_t(1) << column);
    }
    row[w] = fresh[w];
  }
  setReach(i);
}

bool OverlapMatrix::update() noexcept {
  if (!count_) return false;
  const bool few = changed_.size() <= fewChanges(count_);
  const bool wasFew = fewBefore_;
  fewBefore_ = few;
  if (!few) {
    valid_ = false;
    // Many changes twice running: the scene moves everything.
    if (manyBefore_) resting_ = kRest;
    manyBefore_ = true;
    return false;
  }
  manyBefore_ = false;
  if (valid_) {
    for (const uint32_t i : changed_) setRow(i);
    return true;
  }
  // Made whole again only when changes have stayed few.
  if (!wasFew) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    uint64_t* row = rows_.data() + size_t(i) * words_;
    meets(ControlBounds{top_[i], left_[i], bottom_[i], right_[i]}, row);
    row[i / 64] &= ~(uint64_t(1) << (i % 64));
    setReach(i);
  }
  valid_ = true;
  return true;
}
