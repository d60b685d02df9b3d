#include <algorithm>

#include "bitmap/surface_bitmap.h"
#include "collide/collision_manager.h"
#include "collide/mask_read.h"
#include "collide/sprite_box.h"
#include "plugin/wrap.h"
#include "sprite/sprite_data.h"

namespace {

// The shared rectangle of two sprites, in each sprite's own pixels.
struct Overlap {
  int16_t aColumn, aRow;  // A's pixel under the overlap's top-left corner
  int16_t bColumn, bRow;  // B's pixel there
  int16_t width, height;
};

// A mask read straight from its bytes.
struct DirectMask {
  const SurfaceBitmap* bitmap;
  explicit DirectMask(const SurfaceBitmap* b) : bitmap(b) {}
  bool opaque(int16_t x, int16_t y) const { return maskBytesOpaqueAt(bitmap, x, y); }
};

// A mask without readable bytes: asked pixel by pixel.
struct CalledMask {
  SurfaceBitmap* bitmap;
  explicit CalledMask(SurfaceBitmap* b) : bitmap(b) {}
  bool opaque(int16_t x, int16_t y) const { return bitmap->isOpaqueAt(x, y); }
};

// Rows top to bottom, columns left to right; B's mask is read only where
// A's is opaque.
template <class MaskA, class MaskB>
bool scan(const MaskA& a, const MaskB& b, const Overlap& o) {
  for (int16_t r = 0; r < o.height; ++r) {
    const int16_t ay = add16(o.aRow, r), by = add16(o.bRow, r);
    for (int16_t c = 0; c < o.width; ++c) {
      if (a.opaque(add16(o.aColumn, c), ay) && b.opaque(add16(o.bColumn, c), by)) return true;
    }
  }
  return false;
}

template <class MaskA>
bool scanWith(const MaskA& a, SurfaceBitmap* b, const Overlap& o) {
  if (hasMaskBytes(b)) return scan(a, DirectMask(b), o);
  return scan(a, CalledMask(b), o);
}

// One axis: the start of the shared span in each sprite and its length.
void shareSpan(int16_t aStart, int16_t aEnd, int16_t bStart, int16_t bEnd, int16_t& aOffset, int16_t& bOffset,
               int16_t& length) {
  const int16_t end = std::min(aEnd, bEnd);
  if (aStart < bStart) {
    aOffset = sub16(bStart, aStart);
    bOffset = 0;
    length = sub16(end, bStart);
  } else {
    aOffset = 0;
    bOffset = sub16(aStart, bStart);
    length = sub16(end, aStart);
  }
}

}  // namespace

bool spritesCollide(const SpriteData* a, const SpriteData* b) {
  const SpriteBox boxA = spriteBox(a), boxB = spriteBox(b);
  if (!boxesMeet(boxA, boxB)) return false;

  Overlap o;
  shareSpan(boxA.left, boxA.right, boxB.left, boxB.right, o.aColumn, o.bColumn, o.width);
  shareSpan(boxA.top, boxA.bottom, boxB.top, boxB.bottom, o.aRow, o.bRow, o.height);
  if (o.height <= 0 || o.width <= 0) return false;

  if (hasMaskBytes(a->bitmap)) return scanWith(DirectMask(a->bitmap), b->bitmap, o);
  return scanWith(CalledMask(a->bitmap), b->bitmap, o);
}
