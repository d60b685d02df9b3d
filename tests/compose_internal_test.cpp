// The composition engine looked at inside the surface record: the rounding
// rules, the buffer sizes, the dirty cells, where tiles are painted, the
// buffer origin, and the sprite flags that the window cannot show.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "compose/buffers.h"
#include "compose/compose.h"
#include "compose/dirty_cells.h"
#include "compose/scroll.h"
#include "compose_world.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "tests/support/plugin_switches.h"

// Drives the plugin through the test host, then reads the records behind the surface and sprite
// objects or calls the composition's functions on them directly. A typical test opens a surface,
// adds sprites, lets update() compose them, and then checks flags, buffer sizes or logged tiles
// before the next composition changes them. ComposeInside turns host objects into records and can
// swap the background buffer for one that logs its tiles. The expected values rest on two grids,
// tiles of 64 pixels and dirty cells of 128, and on a buffer origin that places the view inside
// the larger background buffer.
extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

using composetest::SpriteState;

// A painted tile: column and row name it in the world's tile grid, x and y are where its top-left
// pixel goes in the background buffer. The defaulted comparison lets whole logs be checked with
// one EXPECT_EQ, order included.
struct TileRecord {
  int32_t column, row, x, y;
  bool operator==(const TileRecord&) const = default;
};

// gtest finds this operator by argument-dependent lookup and uses it when a comparison of tiles
// fails.
std::ostream& operator<<(std::ostream& out, const TileRecord& t) {
  return out << "tile (" << t.column << ", " << t.row << ") at (" << t.x << ", " << t.y << ")";
}

// Takes over the pixels of a background buffer and logs where each tile is
// painted, painting it all the same.
class RecordingBitmap : public SurfaceBitmap {
 public:
  RecordingBitmap(SurfaceBitmap* from, std::vector<TileRecord>* log) : log_(log) {
    width = from->width;
    height = from->height;
    depth = from->depth;
    colorBitmap = from->colorBitmap;
    // The pixels must belong to one bitmap only: recordTiles() deletes the old one right after
    // this, while the surface goes on painting into them here.
    from->colorBitmap = nullptr;
  }
  void paintTile(PaintTileHandler handler, HostObject control, int32_t column, int32_t row, int32_t x,
                 int32_t y) override {
    // Logged before the base class paints, so the log has the order of the calls, and the host's
    // tile handler still runs as it would without recording.
    log_->push_back({column, row, x, y});
    SurfaceBitmap::paintTile(handler, control, column, row, x, y);
  }

 private:
  std::vector<TileRecord>* log_;
};

class ComposeInside : public composetest::WorldFixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }
  // The library's tile canvas belonged to the last test's host.
  const kvtest::ForgetTileCanvas forgetTileCanvas_;

  // The cast is unchecked, so surface_ must be a sprite surface. Tests that open another surface
  // call this again instead of keeping the old pointer.
  SurfaceData* data() { return static_cast<SurfaceData*>(rt().instanceData(surface_)); }
  SpriteData* record(const SpriteState& s) { return static_cast<SpriteData*>(rt().instanceData(s.object)); }

  // From now on the background buffer logs its tiles into `tiles`.
  void recordTiles() {
    SurfaceData* s = data();
    SurfaceBitmap* old = s->backgroundBuffer;
    // The copy reads the old buffer, so there must be one: the tests call update() first.
    // Recording over a buffer that already records is fine, as the region cases do, since the
    // pixels just move on once more.
    s->backgroundBuffer = new RecordingBitmap(old, &tiles);
    delete old;
    tiles.clear();
  }
  // The marked cells as (column, row) pairs, read from an array laid out row by row. With two
  // columns, index 3 is cell (1, 1).
  std::set<std::pair<int, int>> dirtyCells() {
    std::set<std::pair<int, int>> out;
    const SurfaceData* s = data();
    for (int r = 0; r < s->dirtyRows; ++r)
      for (int c = 0; c < s->dirtyColumns; ++c)
        if (s->dirtyCells[c + r * s->dirtyColumns]) out.insert({c, r});
    return out;
  }

  std::vector<TileRecord> tiles;
};

// Both indexes round down, by 64 for tiles and 128 for cells, except that 0 counts as the one
// before: 64 gives tile 1 and -64 gives tile -1, but 0 gives -1 too. The expected tiles and cells
// of the later tests depend on this.
TEST(ComposeRules, TileAndCellIndex) {
  const std::pair<int32_t, int32_t> tilesCases[] = {{1, 0},
                                                    {63, 0},
                                                    {64, 1},
                                                    {65, 1},
                                                    {0, -1},
                                                    {-1, -1},
                                                    {-64, -1},
                                                    {-65, -2},
                                                    {-128, -2},
                                                    {INT32_MAX, 33554431},
                                                    {INT32_MIN, -33554432}};
  for (auto [v, tile] : tilesCases) EXPECT_EQ(tileIndex(v), tile) << v;
  const std::pair<int16_t, int16_t> cellCases[] = {{1, 0},     {127, 0},   {128, 1},     {0, -1},       {-1, -1},
                                                   {-128, -1}, {-129, -2}, {32767, 255}, {-32768, -256}};
  for (auto [v, cell] : cellCases) EXPECT_EQ(cellIndex(v), cell) << v;
}

TEST_F(ComposeInside, BufferSizes) {
  struct Case {
    int32_t left, width, height;
    int32_t screenWidth, screenHeight, backgroundWidth, backgroundHeight, columns, rows;
  };
  // The screen buffer has the control's size. The background buffer rounds each side up to a
  // multiple of 64 and adds 128: 257 becomes 320 + 128 = 448. Cells are counted by rounding up to
  // 128, so 257 pixels need 3 columns and 256 need 2.
  const Case cases[] = {
      {0, 256, 192, 256, 192, 384, 320, 2, 2},
      {0, 257, 100, 257, 100, 448, 256, 3, 1},
      {0, 1, 1, 1, 1, 192, 192, 1, 1},
      {0, 300, 200, 300, 200, 448, 384, 3, 2},
      {0, 128, 129, 128, 129, 256, 320, 1, 2},
      // Wider than 16 bits can say: the buffers follow the first 32384 pixels.
      {-20000, 40000, 10, 32384, 10, 32512, 192, 253, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The window is smaller than most of the controls, which shows that the buffers take their
    // size from the control.
    HostObject w = window(64, 64);
    surface_ = hold(rt().addControl(w, "SpriteSurface", c.left, 0, c.width, c.height));
    update();
    const SurfaceData* s = data();
    ASSERT_NE(s->screenBuffer, nullptr);
    EXPECT_EQ(s->screenBuffer->width, c.screenWidth);
    EXPECT_EQ(s->screenBuffer->height, c.screenHeight);
    EXPECT_EQ(s->backgroundBuffer->width, c.backgroundWidth);
    EXPECT_EQ(s->backgroundBuffer->height, c.backgroundHeight);
    EXPECT_EQ(s->dirtyColumns, c.columns);
    EXPECT_EQ(s->dirtyRows, c.rows);
    // The view starts one tile into the background buffer, which leaves a margin of 64 on the left
    // and top before the first scroll.
    EXPECT_EQ(s->bufferOriginX, 64);
    EXPECT_EQ(s->bufferOriginY, 64);
  }
  // Margins of at least 128 on tile edges, for every size.
  for (int32_t side = 1; side <= 400; side += 13) {
    HostObject w = window(8, 8);
    surface_ = hold(rt().addControl(w, "SpriteSurface", 0, 0, side, side));
    update();
    const int32_t bw = data()->backgroundBuffer->width;
    EXPECT_GE(bw - side, 128) << side;
    EXPECT_EQ(bw % 64, 0) << side;
  }
}

TEST_F(ComposeInside, NoBlitterNoBuffers) {
  open();
  SurfaceData* s = data();
  delete s->blitter;  // as if never opened
  s->blitter = nullptr;
  // Called directly, since each of these has to cope with a missing blitter and missing buffers on
  // its own.
  checkBufferSize(s);
  rebuildBuffers(s);
  redrawSurface(s);
  repaintTile(s, 0, 0);
  scrollView(s, 70, 0);
  EXPECT_EQ(s->screenBuffer, nullptr);
  EXPECT_EQ(s->backgroundBuffer, nullptr);
  EXPECT_EQ(s->dirtyCells, nullptr);
  EXPECT_EQ(tileCalls, 0);
  EXPECT_EQ(s->scrollX, 70) << "the view still moves";
  // With buffers, a scroll by 70 would take the origin to 134 and one tile back, to 70. Without
  // them it is left alone.
  EXPECT_EQ(s->bufferOriginX, 64);
}

TEST_F(ComposeInside, MarkDirtyOnATwoByTwoGrid) {
  struct Case {
    int16_t x, y, width, height;
    std::set<std::pair<int, int>> cells;
  };
  // A rectangle marks the cells from that of its left and top to that of left + width and top +
  // height, cut to the grid. So (127, 127) with size 1 reaches 128 and marks all four cells. In
  // the last case 32000 + 2000 wraps to -31536, the far cell comes before the near one, and
  // nothing is marked.
  const Case cases[] = {
      {-10, 5, 10, 20, {}},                                // ends at x 0, in cell -1
      {0, 0, 128, 128, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},  // reaches the pixel at (128, 128)
      {200, 0, 50, 50, {{1, 0}}},
      {300, 0, 50, 50, {}},  // right of the screen
      {0, 0, 0, 0, {}},      // the cell of 0 is -1
      {1, 1, 0, 0, {{0, 0}}},
      {127, 127, 1, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {-500, -500, 1000, 1000, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {32000, 32000, 2000, 2000, {}},  // the far corner wraps to negative
  };
  open(256, 192);
  update();
  for (const Case& c : cases) {
    // Holds for the first case because a composition leaves no cell dirty, and for the later ones
    // because each case clears its marks.
    ASSERT_TRUE(dirtyCells().empty());
    markDirty(data(), c.x, c.y, c.width, c.height);
    EXPECT_EQ(dirtyCells(), c.cells) << c.x << ", " << c.y << ", " << c.width << ", " << c.height;
    clearDirtyCells(data());
  }
}

TEST_F(ComposeInside, ZeroSizedControlHasNoCells) {
  HostObject w = window(64, 64);
  surface_ = hold(rt().addControl(w, "SpriteSurface", 0, 0, 100, 100));
  // Width 0 and height 50: no columns but one row, so the cell array has no entry that a marking
  // could touch.
  rt().setBounds(surface_, 0, 0, 0, 50);
  makePictures(1);
  add(0, 0, 0);
  update();
  const SurfaceData* s = data();
  EXPECT_EQ(s->dirtyColumns, 0);
  EXPECT_EQ(s->dirtyRows, 1);
  markDirty(data(), 0, 0, 100, 100);
  scroll(10, 10);
  update();
  EXPECT_EQ(s->screenBuffer->width, 0);
}

TEST_F(ComposeInside, WholeBackgroundTiles) {
  open(256, 192);
  update();
  recordTiles();
  // The composition before this has already called the tile handler, and recordTiles() empties
  // only its own log.
  tileCalls = 0;
  paintWholeBackground(data());
  // The buffer of 384 by 320 holds 6 by 5 tiles, but the far edge is included, so a seventh column
  // and a sixth row are painted just past it: 7 * 6 = 42.
  ASSERT_EQ(tiles.size(), 42u);
  EXPECT_EQ(tiles.front(), (TileRecord{-1, -1, 0, 0}));
  EXPECT_EQ(tiles.back(), (TileRecord{5, 4, 384, 320}));
  size_t i = 0;
  for (int32_t row = -1; row <= 4; ++row)
    for (int32_t column = -1; column <= 5; ++column, ++i)
      EXPECT_EQ(tiles[i], (TileRecord{column, row, (column + 1) * 64, (row + 1) * 64}));
  EXPECT_EQ(tileCalls, 42);
}

TEST_F(ComposeInside, RegionTiles) {
  struct Case {
    int32_t x, y, width, height;
    std::vector<TileRecord> tiles;
  };
  // Regions are in buffer pixels, and at the start world = buffer - 64. In the third case x runs
  // from 65 to 128, world 1 to 64, which touches tiles 0 and 1, while y 64 is world 0 and so row
  // -1.
  const Case cases[] = {
      {100, 100, 0, 0, {{0, 0, 64, 64}}},                  // a zero-sized region: one tile
      {64, 64, 0, 0, {{-1, -1, 0, 0}}},                    // world corner 0 lies in tile -1
      {65, 64, 63, 0, {{0, -1, 64, 0}, {1, -1, 128, 0}}},  // the far edge is included
      {0,
       0,
       1,
       320,
       {{-1, -1, 0, 0}, {-1, 0, 0, 64}, {-1, 1, 0, 128}, {-1, 2, 0, 192}, {-1, 3, 0, 256}, {-1, 4, 0, 320}}},
  };
  open(256, 192);
  update();
  for (const Case& c : cases) {
    recordTiles();
    paintBackgroundRegion(data(), c.x, c.y, c.width, c.height);
    EXPECT_EQ(tiles, c.tiles) << c.x << ", " << c.y << ", " << c.width << ", " << c.height;
  }
}

TEST_F(ComposeInside, ScrollOriginsAndStrips) {
  struct Case {
    int32_t dx, dy;
    int32_t originX, originY;
    std::vector<TileRecord> tiles;
  };
  // A full strip down the buffer: rows -1 to 4, the last of them starting at y 320, the buffer's
  // height.
  const auto column = [](int32_t c, int32_t x) {
    std::vector<TileRecord> out;
    for (int32_t row = -1; row <= 4; ++row) out.push_back({c, row, x, (row + 1) * 64});
    return out;
  };
  // The origin may move between 0 and 128 without painting. Past that the contents shift by a tile
  // and the strip that opens is painted: 64 + 65 = 129 goes back to 65 and column 5 comes in at x
  // 320, while 64 - 65 = -1 becomes 63 and column -2 comes in at 0.
  const Case cases[] = {
      {64, 0, 128, 64, {}},
      {65, 0, 65, 64, column(5, 320)},
      {-1, 0, 63, 64, {}},
      {-65, 0, 63, 64, column(-2, 0)},
      {0, 64, 64, 128, {}},
      {0,
       -65,
       64,
       63,
       {{-1, -2, 0, 0},
        {0, -2, 64, 0},
        {1, -2, 128, 0},
        {2, -2, 192, 0},
        {3, -2, 256, 0},
        {4, -2, 320, 0},
        {5, -2, 384, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    open(256, 192);
    update();
    recordTiles();
    scrollView(data(), c.dx, c.dy);
    EXPECT_EQ(data()->bufferOriginX, c.originX);
    EXPECT_EQ(data()->bufferOriginY, c.originY);
    EXPECT_EQ(tiles, c.tiles);
  }
  // The left edge loop of a long move: 15 shifts, a column after each.
  open(256, 192);
  update();
  recordTiles();
  // 64 - 1000 = -936, and 15 steps of 64 bring it to 24. Each step paints a column of 6 tiles, 90
  // in all.
  scrollView(data(), -1000, 0);
  EXPECT_EQ(data()->bufferOriginX, 24);
  ASSERT_EQ(tiles.size(), 90u);
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(tiles[size_t(6 * i)], (TileRecord{-2 - i, -1, 0, 0})) << i;
}

TEST_F(ComposeInside, OriginStaysInRangeForEveryMove) {
  // The moves add up on one surface, so the scroll position is driven past the ends of the 32-bit
  // range.
  const int32_t moves[] = {INT32_MAX, INT32_MIN, INT32_MAX - 60, -65537, 65537, 1 << 30, -(1 << 30), 129, -129};
  open(256, 192);
  update();
  for (int32_t dx : moves)
    for (int32_t dy : {0, 1, -200}) {
      scrollView(data(), dx, dy);
      EXPECT_GE(data()->bufferOriginX, 0);
      EXPECT_LE(data()->bufferOriginX, 128);
      EXPECT_GE(data()->bufferOriginY, 0);
      EXPECT_LE(data()->bufferOriginY, 128);
      // The buffer's top-left pixel stays on a tile edge.
      EXPECT_EQ((uint32_t(data()->scrollX) - uint32_t(data()->bufferOriginX)) % 64, 0u);
    }
}

TEST_F(ComposeInside, VisibilityAtTheEdges) {
  open(256, 192);
  const int ten = addSolid(10, 10, composetest::level(5, 0, 0));
  struct Case {
    int32_t x, y;
    bool visible;
  };
  // The near edges count one position more than the far ones: a 10-pixel sprite at -10 ends
  // exactly at 0 and is still visible, while one at 256, the view's width, is not.
  const Case cases[] = {{-10, 50, true}, {-11, 50, false}, {256, 50, false}, {255, 50, true},
                        {50, -10, true}, {50, -11, false}, {50, 192, false}, {50, 191, true}};
  for (const Case& c : cases) add(ten, c.x, c.y);
  update();
  // Relies on sprites_ keeping the order in which the cases were added.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(record(sprites_[i])->visible, cases[i].visible) << cases[i].x << ", " << cases[i].y;
}

TEST_F(ComposeInside, OverlapTests) {
  open();
  const int square = addSolid(10, 10, composetest::level(5, 0, 0));
  SpriteState& a = add(square, 100, 100);
  SpriteState& b = add(square, 0, 0);
  struct Case {
    int32_t x, y;
    bool overlap;
  };
  // Rectangles that only touch do not overlap: 100 + 10 = 110 is clear, 109 is not. Positions are
  // compared in 16 bits, so 100 + 65536 is 100 again.
  const Case cases[] = {{110, 100, false}, {109, 100, true}, {90, 100, false}, {91, 109, true},
                        {100, 110, false}, {100, 90, false}, {100, 91, true},  {100 + 65536, 100, true}};
  for (const Case& c : cases) {
    move(b, c.x, c.y);
    EXPECT_EQ(spritesOverlap(record(a), record(b)), c.overlap) << c.x << ", " << c.y;
    EXPECT_EQ(spritesOverlap(record(b), record(a)), c.overlap);
    // spritesOverlap() sees the move at once, but drawnRectsOverlap() compares the places of the
    // last composition and needs a new one first.
    update();
    EXPECT_EQ(drawnRectsOverlap(record(a), record(b)), c.overlap);
  }
  setPicture(b, -1);
  EXPECT_FALSE(spritesOverlap(record(a), record(b))) << "a sprite without a picture has no current rectangle";
}

TEST_F(ComposeInside, RebuildMarksVisibleSpritesChanged) {
  open();
  makePictures(1);
  SpriteState& in = add(0, 10, 10);
  SpriteState& out = add(0, 1000, 10);
  update();
  EXPECT_FALSE(record(in)->changed);
  EXPECT_FALSE(record(out)->visible);
  // Cleared by hand, so that a set flag below could only come from the rebuild.
  record(out)->changed = 0;
  // A new depth rebuilds the buffers at once; no update() runs before the checks.
  rt().set(surface_, "Depth", 16);
  EXPECT_TRUE(record(in)->changed);
  EXPECT_FALSE(record(out)->changed) << "only visible sprites";
  EXPECT_EQ(dirtyCells().size(), 4u);
}

TEST_F(ComposeInside, RepaintMarkedSpriteThatLeftTheViewIsNotDrawn) {
  makeBackdrop(100, 50);
  open();
  makePictures(2);
  SpriteState& s = add(1, 10, 10);
  update();
  rt().call(surface_, "PaintTile", {0, 0});
  // Repainting a tile marks the sprite over it for drawing, and the mark is still pending when the
  // sprite moves away.
  EXPECT_TRUE(record(s)->needsDraw);
  move(s, 600, 10);
  rt().call(surface_, "PaintTile", {0, 0});  // to make sure the old place is restored
  update();
  // The composition has to drop the mark even though it draws nothing, and it records the new
  // place as the drawn one all the same.
  EXPECT_FALSE(record(s)->needsDraw);
  EXPECT_FALSE(record(s)->changed);
  EXPECT_EQ(record(s)->drawnX, 600);
  EXPECT_EQ(record(s)->drawnY, 10);
  EXPECT_TRUE(showsWorld());
}

TEST_F(ComposeInside, ScrollMarksOnlyTheSpritesItCuts) {
  open();
  makePictures(2);
  SpriteState& inside = add(0, 100, 100);
  SpriteState& right = add(0, 250, 100);  // straddles the right edge
  SpriteState& left = add(0, 5, 20);      // near the left edge, fully inside
  update();
  // Scrolling right opens a strip at the right edge only. The sprite there has pixels in it that
  // were never on screen; the left one is merely cut off, and what remains of it moves with the
  // picture.
  scrollView(data(), 10, 0);
  EXPECT_FALSE(record(inside)->needsDraw);
  EXPECT_TRUE(record(right)->needsDraw);
  EXPECT_FALSE(record(left)->needsDraw);
  update();
  scrollView(data(), -10, 0);
  EXPECT_TRUE(record(left)->needsDraw) << "reaches into the left strip";
  EXPECT_FALSE(record(inside)->needsDraw);
  update();
  EXPECT_TRUE(showsWorld());
}

TEST_F(ComposeInside, SpriteWithoutPictureIsErasedOnce) {
  open();
  makePictures(1);
  SpriteState& s = add(0, 10, 10);
  update();
  setPicture(s, -1);
  update();
  EXPECT_FALSE(record(s)->visible);
  EXPECT_EQ(record(s)->drawnWidth, 0);
  EXPECT_EQ(record(s)->drawnHeight, 0);
  // The composition before this one erased the old place. It takes a second one for wasVisible to
  // go false as well, and then nothing is left to erase.
  update();
  EXPECT_FALSE(record(s)->wasVisible);
  EXPECT_FALSE(record(s)->needsErase);
}

}  // namespace
