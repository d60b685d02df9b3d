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
  explicit HandleTable(HandleKind kind) : kind_(static_cast<uint32_t>(kind)) {}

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

  // One compare: a slot's key is its live handle, so a handle of another
  // kind, a stale one or a made-up number matches nothing.
  T* find(uintptr_t handle) {
    const uint32_t i = indexOf(handle);
    return i < count_ && slots_[i].key == handle ? &slots_[i].value : nullptr;
  }

  // The object of a handle known to be live, unchecked.
  T& held(uintptr_t handle) { return slots_[indexOf(handle)].value; }

  // Ends the object of `handle`; its slot waits at the back of the free list.
  bool remove(uintptr_t handle) {
    if (!find(handle)) return false;
    removeHeld(handle);
    return true;
  }

  // The same for a handle known to be live.
  void removeHeld(uintptr_t handle) {
    const uint32_t index = indexOf(handle);
    Slot& slot = slots_[index];
    // Plain data stays until the slot is used again; anything else lets go now.
    if constexpr (!std::is_trivially_destructible_v<T>) slot.value = T();
    // The generation is the top of the key: it wraps by itself.
    slot.nextKey = slot.key + (1u << kGenerationShift);
    slot.key = kFree;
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
      if (slots_[i].key != kFree) f(slots_[i].key, slots_[i].value);
    }
  }

 private:
  static constexpr uint32_t kIndexBits = 18;
  static constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
  static constexpr uint32_t kGenerationShift = 2 + kIndexBits;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The key of a free slot: its index bits are those of no slot there can be.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;

  // The key of a lookup comes first, on the cache line where the value starts.
  struct Slot {
    uint32_t key = kFree;
    uint32_t nextKey = 0;  // the handle of the next object made in the slot
    uint32_t nextFree = kNone;
    T value{};
  };

  static uint32_t indexOf(uintptr_t handle) { return static_cast<uint32_t>(handle >> 2) & kMaxSlots; }

  // Out of line, so that the calls which reuse a slot stay short.
  template <class... A>
  [[gnu::noinline]] uintptr_t addInNewSlot(A&&... args) {
    if (count_ >= kMaxSlots) return 0;
    try {
      slots_.emplace_back();
    } catch (const std::bad_alloc&) {
      return 0;
    }
    slots_.back().nextKey = kind_ | count_ << 2;
    freeHead_ = freeTail_ = count_++;
    return add(std::forward<A>(args)...);
  }

  uint32_t kind_;
  std::vector<Slot> slots_;
  uint32_t count_ = 0;  // slots_.size(), which a lookup reads without a division
  uint32_t freeHead_ = kNone;
  uint32_t freeTail_ = kNone;
  int live_ = 0;
};

}  // namespace kv
