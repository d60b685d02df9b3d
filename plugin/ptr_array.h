// The one container: an ordered array of pointers whose storage grows by a
// fixed step (or doubles, for step 0) and shrinks by a fixed rule. It stores
// and moves pointers only; what they point to belongs to the array's owner.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct PtrArray {
  uint32_t growStep;  // slots added per growth; 0 doubles (at least 16)
  void** items;       // null until the first allocation
  uint32_t count;     // elements in slots 0 .. count-1
  uint32_t capacity;  // slots in `items`

  // Stores p in slot `count`, growing the storage first when it is full.
  void append(void* p);
  // Removes the element at i (0 <= i < count), moving the rest down; may shrink.
  void removeAt(uint32_t i);
  // Index of p scanning from the last element down, or -1.
  int32_t indexOf(const void* p) const;
  // Sets the capacity to exactly n slots (no-op when it is already n);
  // drops the elements beyond n.
  void resize(uint32_t n);
  // Releases the storage; growStep stays.
  void clear();

  void* at(uint32_t i) const { return items[i]; }
  void set(uint32_t i, void* p) { items[i] = p; }
  template <class T>
  T* get(uint32_t i) const {
    return static_cast<T*>(items[i]);
  }
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(PtrArray) == 16);
static_assert(offsetof(PtrArray, items) == 4);
static_assert(offsetof(PtrArray, count) == 8);
static_assert(offsetof(PtrArray, capacity) == 12);
#endif
