#include "compose/buffers.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "bitmap/blitter.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "compose/bitmap_watch.h"
#include "compose/compose_state.h"
#include "compose/control_hold.h"
#include "compose/dirty_cells.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"

namespace {

PaintTileLookup paintTileLookup = nullptr;

constexpr int32_t kTile = 64;
// The largest control side the buffers follow: the background buffer, and
// the tiles one step beyond its far edges, then stay within 16-bit
// coordinates.
constexpr int32_t kMaxSide = 32384;
// Tile numbers of the 32-bit world, which wraps after the last one.
constexpr int64_t kFirstTile = INT32_MIN / kTile;
constexpr int64_t kTileCount = int64_t(1) << 26;

struct Size {
  int32_t width;
  int32_t height;
};

int32_t clampSide(int32_t side) { return std::clamp(side, 0, kMaxSide); }

Size sizeOf(const ControlBounds& b) {
  return {clampSide(int32_t(b.right) - b.left), clampSide(int32_t(b.bottom) - b.top)};
}

Size controlSize(HostObject control) { return sizeOf(hostsvc::controlBounds(control)); }

// A bitmap of some size whose pixels GDI did not give.
bool lacksPixels(const SurfaceBitmap* bitmap) {
  return bitmap && bitmap->width > 0 && bitmap->height > 0 && !bitmap->colorBitmap;
}

// Built once and lost, or built without pixels: the next build tries again.
bool buffersMissing(const SurfaceData* s) {
  return !s->screenBuffer || !s->backgroundBuffer || lacksPixels(s->screenBuffer) || lacksPixels(s->backgroundBuffer) ||
         lacksPixels(s->backdropBitmap);
}

// The new object is made before the old one goes, so a buffer that a paint
// in progress holds never shares its address with its successor.
template <class T>
void replace(T*& field, T* fresh) {
  T* old = field;
  field = fresh;
  delete old;
}

int64_t tileIndex64(int64_t v) { return v > 0 ? v / kTile : (v + 1) / kTile - 1; }

int32_t wrapTile(int64_t tile) { return int32_t((tile - kFirstTile) % kTileCount + kFirstTile); }

// The tiles of a region along one axis: `count` tiles from `first`.
struct TileSpan {
  int64_t first;
  int64_t count;
};

TileSpan tileSpan(int32_t corner, int32_t extent) {
  const int64_t first = tileIndex(corner);
  // The far corner unwrapped: a region across the end of the world goes on
  // with the first tiles.
  const int64_t last = tileIndex64(int64_t(corner) + extent);
  return {first, std::max<int64_t>(last - first + 1, 0)};
}

// Buffer position of a tile's first pixel along one axis, in full.
int32_t tileBufferPos(int64_t tile, int32_t scroll, int32_t origin) {
  return add32(sub32(mul32(wrapTile(tile), kTile), scroll), origin);
}

// Every buffer lies within 16-bit coordinates: a position beyond them is
// far outside the buffer, and taken in 16 bits it would land on a tile
// inside it.
bool within16(int32_t position) { return position == lo16(position); }

// A region's tiles run past the last tile of the world at most once: the
// end of the piece that starts at `tile` and stays on one side of that seam.
int64_t pieceEnd(int64_t tile, int64_t end) {
  constexpr int64_t kSeam = kFirstTile + kTileCount;
  return tile < kSeam ? std::min(end, kSeam) : end;
}

// The backdrop over the tiles, one piece on each side of the seam, so that
// each piece starts the backdrop at its own world position.
void paintBackdrop(SurfaceData* s, SurfaceBitmap* backdrop, TileSpan columns, TileSpan rows) {
  const int64_t columnsEnd = columns.first + columns.count;
  const int64_t rowsEnd = rows.first + rows.count;
  for (int64_t c = columns.first; c < columnsEnd; c = pieceEnd(c, columnsEnd)) {
    for (int64_t r = rows.first; r < rowsEnd; r = pieceEnd(r, rowsEnd)) {
      if (!within16(tileBufferPos(c, s->scrollX, s->bufferOriginX)) ||
          !within16(tileBufferPos(r, s->scrollY, s->bufferOriginY)))
        continue;
      s->blitter->tileCopy(backdrop, mul32(wrapTile(c), kTile), mul32(wrapTile(r), kTile),
                           int32_t((pieceEnd(c, columnsEnd) - c) * kTile), int32_t((pieceEnd(r, rowsEnd) - r) * kTile),
                           s->backgroundBuffer, tileBufferPos(c, s->scrollX, s->bufferOriginX),
                           tileBufferPos(r, s->scrollY, s->bufferOriginY));
    }
  }
}

// World position of the background buffer's top-left pixel: it moves when
// the buffer is shifted under the view.
struct Corner {
  int32_t x;
  int32_t y;
  bool operator==(const Corner&) const = default;
};

Corner bufferCorner(const SurfaceData* s) {
  return {sub32(s->scrollX, s->bufferOriginX), sub32(s->scrollY, s->bufferOriginY)};
}

}  // namespace

int32_t tileIndex(int32_t v) { return v > 0 ? v / kTile : (v + 1) / kTile - 1; }

void checkBufferSize(SurfaceData* surface) {
  if (!surface->blitter) return;
  const ControlBounds bounds = hostsvc::controlBounds(surface->control);
  const Size size = sizeOf(bounds);
  const SurfaceBitmap* screen = surface->screenBuffer;
  if (buffersMissing(surface) || screen->width != size.width || screen->height != size.height) {
    rebuildBuffers(surface);
    return;
  }
  followControlOrigin(surface, bounds);
}

void retryMissingBuffers(SurfaceData* surface) {
  if (surface->blitter && buffersMissing(surface)) rebuildBuffers(surface);
}

void followControlOrigin(SurfaceData* surface, const ControlBounds& bounds) {
  GraphicsTarget* target = surface->target;
  if (!target || (target->originX == bounds.left && target->originY == bounds.top)) return;
  target->originX = bounds.left;
  target->originY = bounds.top;
  // The new place shows nothing of the surface yet.
  markAllDirty(surface);
}

void handPaintTileLookup(PaintTileLookup lookup) { paintTileLookup = lookup; }

void rebuildBuffers(SurfaceData* surface) {
  Blitter* blitter = surface->blitter;
  if (!blitter) return;
  ControlHold hold(surface->control);
  const Size size = controlSize(surface->control);
  const int16_t depth = lo16(surface->depth);
  replace(surface->screenBuffer, blitter->newBitmap(lo16(size.width), lo16(size.height), depth));
  replace(surface->target, blitter->newGraphicsTarget(surface->control));
  const int32_t bw = ((size.width + kTile - 1) / kTile + 2) * kTile;
  const int32_t bh = ((size.height + kTile - 1) / kTile + 2) * kTile;
  replace(surface->backgroundBuffer, blitter->newBitmap(lo16(bw), lo16(bh), depth));
  replace(surface->backdropBitmap,
          surface->backdrop ? blitter->bitmapFromPicture(surface->backdrop, depth, 0) : nullptr);
  surface->dirtyColumns = int16_t((size.width + kCell - 1) / kCell);
  surface->dirtyRows = int16_t((size.height + kCell - 1) / kCell);
  free(surface->dirtyCells);
  const size_t cells = size_t(surface->dirtyColumns) * size_t(surface->dirtyRows);
  // Without memory for the grid every flush copies the whole control.
  surface->dirtyCells = cells ? static_cast<uint8_t*>(malloc(cells)) : nullptr;
  // What the last compositions kept belongs to the buffers gone; without
  // memory for it the surface composes by the reference walks.
  delete surface->composition;
  surface->composition = new (std::nothrow) ComposeState;
  markAllDirty(surface);
  paintWholeBackground(surface);
  refillScreen(surface);
}

void paintWholeBackground(SurfaceData* surface) {
  if (const SurfaceBitmap* background = surface->backgroundBuffer)
    paintBackgroundRegion(surface, 0, 0, background->width, background->height);
}

void paintBackgroundRegion(SurfaceData* surface, int32_t x, int32_t y, int32_t width, int32_t height) {
  SurfaceBitmap* background = surface->backgroundBuffer;
  // Without pixels nothing can be painted, and no tile is offered.
  if (!background || !surface->blitter || lacksPixels(background)) return;
  const TileSpan columns = tileSpan(sub32(add32(x, surface->scrollX), surface->bufferOriginX), width);
  const TileSpan rows = tileSpan(sub32(add32(y, surface->scrollY), surface->bufferOriginY), height);
  if (surface->backdropBitmap) {
    paintBackdrop(surface, surface->backdropBitmap, columns, rows);
  } else {
    // Without a backdrop the tiles start black, as in a new buffer, and
    // not with what a shift left in them.
    SurfaceBitmap* black = surface->blitter->newBitmap(kTile, kTile, lo16(surface->depth));
    paintBackdrop(surface, black, columns, rows);
    delete black;
  }
  const PaintTileHandler handler = paintTileLookup ? paintTileLookup(surface) : nullptr;
  if (!handler) return;
  const BitmapWatch watch(background);
  for (int64_t r = rows.first; r < rows.first + rows.count; ++r) {
    for (int64_t c = columns.first; c < columns.first + columns.count; ++c) {
      const int32_t px = tileBufferPos(c, surface->scrollX, surface->bufferOriginX);
      const int32_t py = tileBufferPos(r, surface->scrollY, surface->bufferOriginY);
      if (!within16(px) || !within16(py)) continue;
      const Corner corner = bufferCorner(surface);
      background->paintTile(handler, surface->control, wrapTile(c), wrapTile(r), px, py);
      if (!watch.still(surface->backgroundBuffer)) return;  // closed or rebuilt by the handler
      if (!(bufferCorner(surface) == corner)) {
        // The handler scrolled the buffer under the tile, which went back
        // where the tile used to be: paint everything where it now lies.
        paintWholeBackground(surface);
        return;
      }
    }
  }
}

void refillScreen(SurfaceData* surface) {
  SurfaceBitmap* screen = surface->screenBuffer;
  SurfaceBitmap* background = surface->backgroundBuffer;
  if (!surface->blitter || !screen || !background) return;
  surface->blitter->copy(background, surface->bufferOriginX, surface->bufferOriginY, screen->width, screen->height,
                         screen, 0, 0);
  markAllDirty(surface);
  for (uint32_t i = 0; i < surface->sprites.count; ++i) {
    SpriteData* sprite = surface->sprites.get<SpriteData>(i);
    if (sprite->visible) sprite->changed = 1;
  }
}
