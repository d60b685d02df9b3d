#include <string.h>

#include <algorithm>

#include "bitmap/surface_bitmap.h"
#include "collide/collision_manager.h"
#include "collide/mask_read.h"
#include "plugin/sprite_data.h"
#include "plugin/wrap.h"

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

// True when the span [offset, offset + length) lies within [0, size) and
// within the 16-bit range that the pixel loop's indices reach unwrapped.
bool within(int16_t offset, int16_t length, int32_t size) {
  return offset >= 0 && int32_t(offset) + length <= size && int32_t(offset) + length <= 32768;
}

// True when some byte of v is 0.
inline bool anyZeroByte(uint64_t v) { return ((v - 0x0101010101010101u) & ~v & 0x8080808080808080u) != 0; }

// The scan over two masks of bytes with the overlap inside both: a pixel is
// opaque in both where the OR of their bytes is 0; eight pixels at a time.
bool scanBytes(const SurfaceBitmap* a, const SurfaceBitmap* b, const Overlap& o) {
  for (int32_t r = 0; r < o.height; ++r) {
    const uint8_t* pa = a->maskBytes + (o.aRow + r) * a->maskStride + o.aColumn;
    const uint8_t* pb = b->maskBytes + (o.bRow + r) * b->maskStride + o.bColumn;
    int32_t c = 0;
    for (; c + 8 <= o.width; c += 8) {
      uint64_t wa, wb;
      memcpy(&wa, pa + c, 8);
      memcpy(&wb, pb + c, 8);
      if (anyZeroByte(wa | wb)) return true;
    }
    for (; c < o.width; ++c) {
      if ((pa[c] | pb[c]) == 0) return true;
    }
  }
  return false;
}

template <class MaskA>
bool scanWith(const MaskA& a, SurfaceBitmap* b, const Overlap& o) {
  if (hasMaskBytes(b)) return scan(a, DirectMask(b), o);
  return scan(a, CalledMask(b), o);
}

// One axis, with B's span starting `offset` from A's (in full width): the
// start of the shared span in each sprite and its length; false when the
// spans lie apart (spans that only touch share a span of length 0).
bool shareSpan(int64_t aLength, int64_t offset, int64_t bLength, int16_t& aOffset, int16_t& bOffset, int16_t& length) {
  if (aLength < offset || offset + bLength < 0) return false;
  const int64_t end = std::min(aLength, offset + bLength);
  if (0 < offset) {
    aOffset = lo16(int32_t(offset));
    bOffset = 0;
    length = lo16(int32_t(end - offset));
  } else {
    aOffset = 0;
    bOffset = lo16(int32_t(-offset));
    length = lo16(int32_t(end));
  }
  return true;
}

}  // namespace

bool spritesCollide(const SpriteData* a, const SpriteData* b) {
  // B's place relative to A's, in full width: positions wrap with the world,
  // and sprites 65536 pixels apart are apart.
  Overlap o;
  if (!shareSpan(a->bitmap->width, sub32(b->x, a->x), b->bitmap->width, o.aColumn, o.bColumn, o.width) ||
      !shareSpan(a->bitmap->height, sub32(b->y, a->y), b->bitmap->height, o.aRow, o.bRow, o.height))
    return false;
  if (o.height <= 0 || o.width <= 0) return false;

  if (hasMaskBytes(a->bitmap) && hasMaskBytes(b->bitmap) && within(o.aColumn, o.width, a->bitmap->width) &&
      within(o.aRow, o.height, a->bitmap->height) && within(o.bColumn, o.width, b->bitmap->width) &&
      within(o.bRow, o.height, b->bitmap->height))
    return scanBytes(a->bitmap, b->bitmap, o);
  if (hasMaskBytes(a->bitmap)) return scanWith(DirectMask(a->bitmap), b->bitmap, o);
  return scanWith(CalledMask(a->bitmap), b->bitmap, o);
}
