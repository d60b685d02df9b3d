// Scrolling seen from the application: the PaintTile events a scroll
// raises, what the window shows after it, and when it is composed.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <random>
#include <utility>
#include <vector>

#include "compose_world.h"
#include "support/windows_skip.h"

namespace {

using composetest::ref;
using composetest::SpriteState;

using Tile = std::pair<int32_t, int32_t>;

std::vector<Tile> columnOf(int32_t column, int32_t row0, int32_t row1) {
  std::vector<Tile> out;
  for (int32_t r = row0; r <= row1; ++r) out.push_back({column, r});
  return out;
}

std::vector<Tile> rowOf(int32_t row, int32_t column0, int32_t column1) {
  std::vector<Tile> out;
  for (int32_t c = column0; c <= column1; ++c) out.push_back({c, row});
  return out;
}

class Scrolling : public composetest::WorldFixture {
 protected:
  void openWorld(int32_t width = 256, int32_t height = 192, int depth = 8) {
    makeBackdrop(100, 50);
    open(width, height, depth);
    makePictures(4);
    rt().onPaintTile(surface_, [this](HostObject, HostObject g, int32_t column, int32_t row) {
      painted.push_back({column, row});
      paint(g, column, row);
    });
  }
  // The world's tile drawing, for handlers of the tests' own.
  void paint(HostObject g, int32_t column, int32_t row) {
    const int kind = tileKind(column, row);
    if (kind == 0) return;
    const Shape s = tileShape(kind);
    rt().setForeColor(g, tileColor(kind, column, row));
    rt().fillRect(g, s.x, s.y, s.width, s.height);
  }
  std::vector<Tile> painted;
};

TEST_F(Scrolling, TilesPaintedFromTheStartPosition) {
  struct Case {
    int32_t dx, dy;
    std::vector<Tile> tiles;
  };
  std::vector<Tile> leftLoop;
  for (int32_t c = -2; c >= -16; --c)
    for (const Tile& t : columnOf(c, -1, 4)) leftLoop.push_back(t);
  const Case cases[] = {
      {64, 0, {}},                  // within the margin
      {65, 0, columnOf(5, -1, 4)},  // one shift, column 5 at buffer x 320
      {-1, 0, {}},
      {-65, 0, columnOf(-2, -1, 4)},  // one shift, column -2 at buffer x 0
      {0, 64, {}},
      {0, 65, rowOf(4, -1, 5)},
      {0, -65, rowOf(-2, -1, 5)},
      {-1000, 0, leftLoop},  // 15 shifts, a column after each
      // The buffer's left edge is now at world 0, which lies in tile -1.
      {70, -70,
       [] {
         std::vector<Tile> t = columnOf(5, -1, 4);
         for (const Tile& r : rowOf(-2, -1, 6)) t.push_back(r);
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Scroll(" << c.dx << ", " << c.dy << ")");
    sprites_.clear();
    openWorld();
    add(0, 20, 30);
    add(3, 200, 100);
    update();
    painted.clear();
    scroll(c.dx, c.dy);
    EXPECT_EQ(painted, c.tiles);
    EXPECT_EQ(scrollX(), c.dx);
    EXPECT_EQ(scrollY(), c.dy);
    EXPECT_TRUE(showsWorld());
  }
}

TEST_F(Scrolling, ZeroDoesNothing) {
  openWorld();
  add(0, 20, 30);
  update();
  painted.clear();
  kvResetGdiCounters();
  watch();
  scroll(0, 0);
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(kvBlitCount(), 0u);
  EXPECT_EQ(kvWatchedBlitCount(), 0);
}

TEST_F(Scrolling, ComposesAtOnceOutsideRun) {
  KV_NEEDS_DEVICE();
  openWorld();
  add(1, 250, 30);  // across the right edge
  add(2, 100, 100);
  update();
  watch();
  scroll(10, 0);
  ASSERT_EQ(kvWatchedBlitCount(), 1) << "every cell is dirty: one copy";
  EXPECT_TRUE(composetest::sameRect(kvWatchedBlit(0), 0, 0, 256, 192));
  EXPECT_TRUE(showsWorld());
}

TEST_F(Scrolling, DuringRunTheNextFrameComposes) {
  openWorld();
  add(1, 250, 30);
  update();
  int frames = 0;
  int copiesInsideScroll = -1;
  onFrame = [&](HostObject control) {
    if (++frames == 1) {
      watch();
      rt().call(control, "Scroll", {12, 7});
      copiesInsideScroll = kvWatchedBlitCount();
    } else {
      rt().call(control, "Stop");
    }
  };
  rt().call(surface_, "Run");
  onFrame = nullptr;
  EXPECT_EQ(copiesInsideScroll, 0);
  EXPECT_GE(frames, 2);
  EXPECT_TRUE(showsWorld());
}

// Long moves paint only the strips that stay in the buffer; up to 65536
// pixels every strip passed is painted, in order.
TEST_F(Scrolling, LongMoves) {
  openWorld();
  update();
  painted.clear();
  scroll(65536, 0);
  std::vector<Tile> passed;
  for (int32_t c = 5; c <= 1027; ++c)
    for (const Tile& t : columnOf(c, -1, 4)) passed.push_back(t);
  EXPECT_EQ(painted, passed);
  EXPECT_TRUE(showsWorld());

  const std::pair<int32_t, int32_t> moves[] = {
      {65537, 0},     {0, -65537},     {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},
      {INT32_MIN, 1}, {-1, INT32_MAX}, {1 << 30, -(1 << 29)}};
  for (auto [dx, dy] : moves) {
    SCOPED_TRACE(::testing::Message() << "Scroll(" << dx << ", " << dy << ")");
    const int32_t x = scrollX();
    const int32_t y = scrollY();
    painted.clear();
    scroll(dx, dy);
    EXPECT_LE(painted.size(), size_t(2 * 8 * 8)) << "a few strips, not one per 64 pixels";
    EXPECT_EQ(scrollX(), composetest::wrap32(int64_t(x) + dx));
    EXPECT_EQ(scrollY(), composetest::wrap32(int64_t(y) + dy));
    EXPECT_TRUE(showsWorld());
  }
}

// Without a backdrop the tiles that come into the buffer start black, as
// in a new buffer, not with the pixels a shift left there.
TEST_F(Scrolling, WithoutABackdropNewTilesStartBlack) {
  open(256, 192, 8);
  makePictures(2);
  add(1, 100, 100);
  update();
  const std::pair<int32_t, int32_t> moves[] = {{-65, 0}, {130, 0}, {0, 70}, {-200, -300}, {1000, 0}, {5, 5}};
  for (auto [dx, dy] : moves) {
    scroll(dx, dy);
    EXPECT_TRUE(showsWorld()) << "after Scroll(" << dx << ", " << dy << ")";
  }
  ASSERT_EQ(scrollX(), 870);
  ASSERT_EQ(scrollY(), -225);
  ASSERT_NE(tileKind(15, -2), 0);
  setTileKind(15, -2, 0);  // a tile in view, now left alone, shows black when repainted
  rt().call(surface_, "PaintTile", {15, -2});
  update();
  EXPECT_TRUE(showsWorld());
}

// Sequences of scrolls (seeded): after each, the window shows what a
// surface built afresh at that scroll position shows.
TEST_F(Scrolling, AnySequenceEqualsAFreshBuild) {
  for (int depth : {8, 32}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << "depth " << depth << ", seed " << seed);
      sprites_.clear();
      openWorld(200 + 17 * int32_t(seed), 150 + 9 * int32_t(seed), depth);
      std::mt19937 random(seed);
      for (int i = 0; i < 6; ++i) add(i % 4, int32_t(random() % 600) - 200, int32_t(random() % 500) - 150);
      // A start written before the buffers exist, off the tile edges.
      rt().set(surface_, "ScrollX", int32_t(random() % 200) - 100);
      rt().set(surface_, "ScrollY", int32_t(random() % 200) - 100);
      update();
      ASSERT_TRUE(showsWorld());
      const int32_t steps[] = {1, 5, 63, 64, 65, 130, 200, 700};
      for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const int32_t dx = steps[random() % 8] * (random() % 2 ? 1 : -1) * int32_t(random() % 3 == 0 ? 0 : 1);
        const int32_t dy = steps[random() % 8] * (random() % 2 ? 1 : -1) * int32_t(random() % 3 == 0 ? 0 : 1);
        scroll(dx, dy);
        ASSERT_TRUE(showsWorld());
      }
      // A second surface built at that position shows the same.
      auto [w, s] = surfaceWindow(width_, height_, [this](HostObject control) {
        rt().onPaintTile(control,
                         [this](HostObject, HostObject g, int32_t column, int32_t row) { paint(g, column, row); });
      });
      rt().set(s, "Depth", depth);
      rt().setObject(s, "Backdrop", rt().getObject(surface_, "Backdrop"));
      rt().set(s, "ScrollX", scrollX());
      rt().set(s, "ScrollY", scrollY());
      for (const SpriteState& sprite : sprites_)
        hold(rt().callObject(s, "NewSprite", {ref(picture(sprite.picture)), sprite.x, sprite.y}));
      rt().call(s, "Update");
      EXPECT_EQ(rt().windowChecksum(w, 0, 0, width_, height_), rt().windowChecksum(window_, 0, 0, width_, height_));
    }
  }
}

}  // namespace
