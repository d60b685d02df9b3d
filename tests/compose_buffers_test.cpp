// The background as the application sees it: the PaintTile events of a
// build, the backdrop repeated across the world, and the rebuilds after a
// change of size, Depth or Backdrop.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "compose_world.h"
#include "support/windows_skip.h"

namespace {

using composetest::Color;
using composetest::kBlack;
using composetest::kWhite;
using composetest::level;

using Tile = std::pair<int32_t, int32_t>;

// Keeps the requested tiles in call order, so that comparing the list catches a wrong order or a
// repeated tile as well as a missing one.
class Background : public composetest::WorldFixture {
 protected:
  // Records the tiles the surface's PaintTile handler is asked for.
  void recordTiles() {
    // The handler is tied to the current surface_, so this is called after open() and before the
    // first update(), which paints the tiles.
    rt().onPaintTile(surface_, [this](HostObject, HostObject, int32_t column, int32_t row) {
      painted.push_back({column, row});
    });
  }
  // Both ends are included and the column runs fastest: (-1, -1), (0, -1) and so on to column1,
  // then the next row. An end below its start gives an empty list.
  static std::vector<Tile> rowByRow(int32_t column0, int32_t column1, int32_t row0, int32_t row1) {
    std::vector<Tile> out;
    for (int32_t r = row0; r <= row1; ++r)
      for (int32_t c = column0; c <= column1; ++c) out.push_back({c, r});
    return out;
  }
  std::vector<Tile> painted;
};

TEST_F(Background, BuildPaintsEveryTileRowByRow) {
  // Tiles are 64 pixels square. The last index is the number of tiles that cover the side, rounded
  // up, plus one: 257 pixels take 5 tiles, so 6; 100 take 2, so 3.
  struct Case {
    int32_t width, height;
    int32_t lastColumn, lastRow;
  };
  // The full region reaches one column and one row beyond the buffer.
  const Case cases[] = {{256, 192, 5, 4}, {257, 100, 6, 3}, {64, 64, 2, 2}, {1, 1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    open(c.width, c.height);
    painted.clear();
    recordTiles();
    update();
    EXPECT_EQ(painted, rowByRow(-1, c.lastColumn, -1, c.lastRow));
  }
  // 7 columns by 6 rows, the count that the other 256 x 192 tests expect of one full build.
  EXPECT_EQ(rowByRow(-1, 5, -1, 4).size(), 42u);
}

TEST_F(Background, BuiltOnceForOneSize) {
  open(256, 192);
  update();
  EXPECT_EQ(tileCalls, 42);
  update();
  rt().redraw(surface_);
  // Setting Depth to 8 here must not count as a change; a real change paints all 42 tiles again at
  // once.
  rt().set(surface_, "Depth", 8);
  EXPECT_EQ(tileCalls, 42);
}

TEST_F(Background, BackdropRepeatsFromTheWorldOrigin) {
  tilesOff();
  const Color red = level(5, 0, 0);
  HostObject backdrop = makeBackdrop(100, 50);
  rt().setPicturePixel(backdrop, 0, 0, red);
  open(256, 192);
  rt().setObject(surface_, "Backdrop", backdrop);
  update();
  // Takes a world position and subtracts the scroll to get the window pixel, so the points asked
  // for must lie in the 256 x 192 view.
  const auto redAt = [&](int32_t worldX, int32_t worldY) {
    return rt().windowPixel(window_, worldX - scrollX(), worldY - scrollY()) == red;
  };
  EXPECT_TRUE(redAt(0, 0));
  EXPECT_TRUE(redAt(100, 0));
  EXPECT_TRUE(redAt(200, 150));
  EXPECT_FALSE(redAt(1, 0));
  scroll(-150, -100);
  EXPECT_TRUE(redAt(-100, -50));
  EXPECT_TRUE(redAt(0, 0));
  EXPECT_TRUE(redAt(-100, 0));
  // Scrolls add up: -150 + 37 = -113 and -100 + 11 = -89, which puts world (-100, -50) at window
  // pixel (13, 39).
  scroll(37, 11);  // off the tile edges
  EXPECT_TRUE(redAt(-100, -50));
  EXPECT_TRUE(redAt(0, 0));
  EXPECT_TRUE(redAt(100, 50));
  scroll(1000, 900);
  EXPECT_TRUE(redAt(900, 850));
  EXPECT_TRUE(redAt(1000, 1000));
}

TEST_F(Background, NoBackdropAndNoHandlerKeepANewBitmapsBlack) {
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    auto [w, s] = surfaceWindow(200, 100);
    HostObject g = hold(rt().graphicsOf(w));
    rt().setForeColor(g, kWhite);
    // White beforehand, so that black pixels can only come from the update.
    rt().fillRect(g, 0, 0, 200, 100);
    rt().set(s, "Depth", depth);
    rt().call(s, "Update");
    for (int32_t y = 0; y < 100; y += 7)
      for (int32_t x = 0; x < 200; x += 7) ASSERT_EQ(rt().windowPixel(w, x, y), kBlack) << x << ", " << y;
  }
}

TEST_F(Background, RebuildsAfterAChangeOfSize) {
  KV_NEEDS_DEVICE();
  // Larger than the control, which leaves room for it to grow to 300 x 250.
  window_ = window(400, 300);
  surface_ = hold(
      rt().addControl(window_, "SpriteSurface", 0, 0, 256, 192, [this](HostObject control) { drawTiles(control); }));
  width_ = 256;
  height_ = 192;
  rt().setObject(surface_, "Backdrop", makeBackdrop(100, 50));
  makePictures(2);
  add(0, 10, 10);
  add(1, 280, 220);  // outside the first size, inside the second
  update();
  EXPECT_TRUE(showsWorld());
  rt().set(surface_, "SurfaceWidth", 300);
  rt().set(surface_, "SurfaceHeight", 250);
  // Reset after both sizes are set, so the 56 calls counted below all fall within update().
  tileCalls = 0;
  watch();
  update();
  EXPECT_EQ(tileCalls, 8 * 7);
  ASSERT_EQ(kvWatchedBlitCount(), 1);
  EXPECT_TRUE(composetest::sameRect(kvWatchedBlit(0), 0, 0, 300, 250));
  // The expected frame is drawn from these members, so they must follow the surface's new size
  // before showsWorld().
  width_ = 300;
  height_ = 250;
  EXPECT_TRUE(showsWorld());
}

TEST_F(Background, RebuildsAtOnceAfterAChangeOfDepthOrBackdrop) {
  makeBackdrop(100, 50);
  open(256, 192, 8);
  makePictures(3);
  add(0, 10, 10);
  add(2, 100, 60);
  update();
  EXPECT_TRUE(showsWorld());
  // The surface opens at depth 8, so with 8 last each step is a real change.
  for (int depth : {16, 32, 8}) {
    SCOPED_TRACE(depth);
    tileCalls = 0;
    rt().set(surface_, "Depth", depth);
    // Counted before update(): the change of Depth itself repaints the tiles.
    EXPECT_EQ(tileCalls, 42);
    depth_ = depth;
    update();
    // The sprites keep the bitmaps of the depth they were made at.
    EXPECT_TRUE(showsWorld());
  }
  tileCalls = 0;
  rt().setObject(surface_, "Backdrop", makeBackdrop(33, 71));
  EXPECT_EQ(tileCalls, 42);
  update();
  EXPECT_TRUE(showsWorld());
  noBackdrop();
  rt().setObject(surface_, "Backdrop", nullptr);
  update();
  EXPECT_TRUE(showsWorld());
}

TEST_F(Background, NothingIsBuiltBeforeItIsNeeded) {
  open(256, 192);
  rt().setObject(surface_, "Backdrop", makeBackdrop(10, 10));
  rt().set(surface_, "Depth", 16);
  rt().call(surface_, "PaintTile", {0, 0});
  EXPECT_EQ(tileCalls, 0) << "no buffers yet: the first build paints every tile";
  scroll(5, 0);
  EXPECT_EQ(tileCalls, 42) << "a scroll builds the buffers first";
}

}  // namespace
