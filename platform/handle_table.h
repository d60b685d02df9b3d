// Opaque handles for the stand-in's objects (bitmaps, device contexts,
// windows). A handle is a 32-bit number: a kind tag, a slot index and the
// slot's generation, so a handle of the wrong kind, a stale handle or a
// made-up number is refused by lookup instead of being dereferenced.
// Freed slots are reused oldest first, which keeps a stale handle from
// matching the next object made in its slot.
//
// One thread: nothing here is locked.
#pragma once

#include <stdint.h>

#include <new>
#include <utility>
#include <vector>

namespace kv {

enum class HandleKind : uint32_t { Bitmap = 1, DeviceContext = 2, Window = 3 };

template <class T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(static_cast<uint32_t>(kind)) {}

  // Stores `value` and answers its handle, or 0 when no slot can be had.
  uintptr_t add(T&& value) {
    uint32_t index;
    if (freeHead_ != kNone) {
      index = freeHead_;
      freeHead_ = slots_[index].nextFree;
      if (freeHead_ == kNone) freeTail_ = kNone;
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      try {
        slots_.emplace_back();
      } catch (const std::bad_alloc&) {
        return 0;
      }
      index = static_cast<uint32_t>(slots_.size() - 1);
    }
    Slot& slot = slots_[index];
    slot.value = std::move(value);
    slot.key = static_cast<uint32_t>(encode(index, slot.generation));
    ++live_;
    return slot.key;
  }

  T* find(uintptr_t handle) {
    uint32_t index;
    return decode(handle, &index) ? &slots_[index].value : nullptr;
  }

  // The object of a handle known to be live, unchecked.
  T& held(uintptr_t handle) { return slots_[(handle >> 2) & kMaxSlots].value; }

  // Ends the object of `handle`; its slot waits at the back of the free list.
  bool remove(uintptr_t handle) {
    uint32_t index;
    if (!decode(handle, &index)) return false;
    Slot& slot = slots_[index];
    slot.value = T();
    slot.key = kFree;
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.nextFree = kNone;
    if (freeTail_ == kNone) {
      freeHead_ = index;
    } else {
      slots_[freeTail_].nextFree = index;
    }
    freeTail_ = index;
    --live_;
    return true;
  }

  int live() const { return live_; }

  // Calls f(handle, value) for every live object.
  template <class F>
  void forEach(F&& f) {
    for (uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key != kFree) f(slots_[i].key, slots_[i].value);
    }
  }

 private:
  static constexpr uint32_t kIndexBits = 18;
  static constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
  static constexpr uint32_t kGenerationMask = (1u << (32 - 2 - kIndexBits)) - 1;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The key of a free slot: its index bits are those of no slot there can be.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;

  // The key of a lookup comes first, on the cache line where the value starts.
  struct Slot {
    uint32_t key = kFree;
    uint32_t generation = 0;
    uint32_t nextFree = kNone;
    T value{};
  };

  uintptr_t encode(uint32_t index, uint32_t generation) const {
    return kind_ | (index << 2) | (generation << (2 + kIndexBits));
  }

  // One compare: a slot's key is its live handle, so a handle of another
  // kind, a stale one or a made-up number matches nothing.
  bool decode(uintptr_t handle, uint32_t* index) const {
    const uint32_t i = static_cast<uint32_t>(handle >> 2) & kMaxSlots;
    if (i >= slots_.size() || slots_[i].key != handle) return false;
    *index = i;
    return true;
  }

  uint32_t kind_;
  std::vector<Slot> slots_;
  uint32_t freeHead_ = kNone;
  uint32_t freeTail_ = kNone;
  int live_ = 0;
};

}  // namespace kv
