/*
 * Growth and shrinking both go through resize, which moves the pointers to a new block, so an
 * `items` address read earlier may dangle after append or removeAt.
 */
#include "plugin/ptr_array.h"

#include <stdlib.h>
#include <string.h>

void PtrArray::append(void* p) {
  if (count >= capacity) {
    uint32_t step = growStep ? growStep : capacity;
    if (step < 16) step = 16;
    resize(capacity + step);
  }
  items[count] = p;
  count = count + 1;
}

void PtrArray::removeAt(uint32_t i) {
  if (i + 1 < count) memmove(items + i, items + i + 1, sizeof(void*) * (count - i - 1));
  count = count - 1;
  const uint32_t free = capacity - count;
  if (growStep != 0) {
    // With growStep 16 and capacity 64, falling to 31 elements leaves 33 free, more than 32, so
    // the capacity becomes 16 * (1 + 1) = 32.
    if (free > 2 * growStep) resize(growStep * (count / growStep + 1));
  } else if (free > 2 * count) {
    resize(16 * (count / 16 + 1));
  }
}

int32_t PtrArray::indexOf(const void* p) const {
  for (uint32_t i = count; i > 0; --i) {
    if (items[i - 1] == p) return int32_t(i - 1);
  }
  return -1;
}

void PtrArray::resize(uint32_t n) {
  if (n == capacity) return;
  void** block = static_cast<void**>(malloc(sizeof(void*) * (n ? n : 1)));
  if (!block) abort();  // out of memory: stop rather than write through null
  if (items) {
    // n may be below count; copying only what fits keeps the memcpy inside the new block.
    const uint32_t keep = count < n ? count : n;
    if (keep) memcpy(block, items, sizeof(void*) * keep);
    free(items);
  }
  items = block;
  capacity = n;
  if (count > n) count = n;
}

void PtrArray::clear() {
  free(items);
  items = nullptr;
  count = 0;
  capacity = 0;
}
