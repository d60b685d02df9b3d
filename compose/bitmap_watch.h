// Tells whether a bitmap was destroyed while application code ran. A
// pointer compared afterwards is not enough: a bitmap made meanwhile (two
// rebuilds inside one handler) may have the destroyed one's address.
#pragma once

#include "bitmap/surface_bitmap.h"

class BitmapWatch {
 public:
  explicit BitmapWatch(SurfaceBitmap* bitmap) : bitmap_(bitmap), call_{bitmap ? bitmap->tileCalls : nullptr, false} {
    if (bitmap_) bitmap_->tileCalls = &call_;
  }
  ~BitmapWatch() {
    if (!bitmap_ || call_.bitmapGone) return;
    for (SurfaceBitmap::TileCall** link = &bitmap_->tileCalls; *link; link = &(*link)->outer) {
      if (*link == &call_) {
        *link = call_.outer;
        return;
      }
    }
  }
  BitmapWatch(const BitmapWatch&) = delete;
  BitmapWatch& operator=(const BitmapWatch&) = delete;

  // The bitmap watched is still the one `current` names.
  bool still(const SurfaceBitmap* current) const { return bitmap_ && !call_.bitmapGone && current == bitmap_; }

 private:
  SurfaceBitmap* bitmap_;
  SurfaceBitmap::TileCall call_;
};
