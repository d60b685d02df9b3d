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
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

enum class HandleKind : uint32_t { Bitmap = 1, DeviceContext = 2, Window = 3 };

template <class T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(static_cast<uint32_t>(kind)) { initSlots(0); }

  // Stores the object made of `args` and answers its handle, or 0 when no
  // slot can be had.
  template <class... A>
  uintptr_t add(A&&... args) {
    if (freeHead_ == kNone) return addInNewSlot(std::forward<A>(args)...);
    const uint32_t index = freeHead_;
    Slot& slot = slots_[index];
    freeHead_ = slot.nextFree;
    if (freeHead_ == kNone) freeTail_ = kNone;
    slot.value = T{std::forward<A>(args)...};
    slot.key = slot.nextKey;
    ++live_;
    return slot.key;
  }

  // One compare: every number reaches a slot (the table holds a power of two
  // of them), and a slot's key is its live handle, so a handle of another
  // kind, a stale one or a made-up number matches nothing.
  T* find(uintptr_t handle) {
    Slot& slot = slots_[(handle >> 2) & mask_];
    return slot.key == handle ? &slot.value : nullptr;
  }

  // The same as the index of the slot; false when the handle matches none.
  bool slotOf(uintptr_t handle, uint32_t* index) const {
    *index = static_cast<uint32_t>((handle >> 2) & mask_);
    return slots_[*index].key == handle;
  }
  T& at(uint32_t index) { return slots_[index].value; }

  // The object of a handle known to be live, unchecked.
  T& held(uintptr_t handle) { return slots_[(handle >> 2) & kMaxSlots].value; }

  // Ends the object of `handle`; its slot waits at the back of the free list.
  bool remove(uintptr_t handle) {
    uint32_t index;
    if (!slotOf(handle, &index)) return false;
    removeAt(index);
    return true;
  }

  // The same for the slot of a live handle.
  void removeAt(uint32_t index) {
    Slot& slot = slots_[index];
    // Plain data stays until the slot is used again; anything else lets go now.
    if constexpr (!std::is_trivially_destructible_v<T>) slot.value = T();
    // The generation is the top of the key: it wraps by itself.
    slot.nextKey = static_cast<uint32_t>(slot.key) + (1u << kGenerationShift);
    slot.key = freeKey(index);
    slot.nextFree = kNone;
    if (freeTail_ == kNone) {
      freeHead_ = index;
    } else {
      slots_[freeTail_].nextFree = index;
    }
    freeTail_ = index;
    --live_;
  }

  int live() const { return live_; }

  // Calls f(handle, value) for every live object.
  template <class F>
  void forEach(F&& f) {
    for (uint32_t i = 0; i < count_; ++i) {
      if (slots_[i].key & 3) f(slots_[i].key, slots_[i].value);
    }
  }

 private:
  static constexpr uint32_t kIndexBits = 18;
  static constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
  static constexpr uint32_t kGenerationShift = 2 + kIndexBits;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The key of a lookup comes first, on the cache line where the value starts.
  struct Slot {
    uintptr_t key = 0;
    uint32_t nextKey = 0;  // the handle of the next object made in the slot
    uint32_t nextFree = kNone;
    T value{};
  };

  // A free slot's key has no kind (a live one always has) and the index of
  // the slot beside it, so no number that reaches the slot is its key, in a
  // table of any size.
  static uintptr_t freeKey(uint32_t index) { return uintptr_t{index ^ 1} << 2; }

  // Readies the slots from `first` to the end as never used.
  void initSlots(uint32_t first) {
    if (slots_.empty()) slots_.resize(2);
    for (uint32_t i = first; i < slots_.size(); ++i) {
      slots_[i].key = freeKey(i);
      slots_[i].nextKey = kind_ | i << 2;
    }
    mask_ = slots_.size() - 1;
  }

  // Out of line, so that the calls which reuse a slot stay short.
  template <class... A>
  [[gnu::noinline]] uintptr_t addInNewSlot(A&&... args) {
    if (count_ >= kMaxSlots) return 0;
    if (count_ == slots_.size()) {
      try {
        slots_.resize(2 * slots_.size());
      } catch (const std::bad_alloc&) {
        return 0;
      }
      initSlots(count_);
    }
    freeHead_ = freeTail_ = count_++;
    return add(std::forward<A>(args)...);
  }

  uint32_t kind_;
  std::vector<Slot> slots_;
  uintptr_t mask_ = 0;  // slots_.size() - 1
  uint32_t count_ = 0;  // slots ever used
  uint32_t freeHead_ = kNone;
  uint32_t freeTail_ = kNone;
  int live_ = 0;
};

}  // namespace kv
