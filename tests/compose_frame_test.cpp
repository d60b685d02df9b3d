// Frame composition seen from the application: what the window shows after
// each Update, and which rectangles reach it.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "compose_world.h"
#include "support/windows_skip.h"

namespace {

using composetest::Color;
using composetest::kWhite;
using composetest::level;
using composetest::ref;
using composetest::sameRect;
using composetest::SpriteState;

// Every pixel of a 32-bit DIB section, GDI done with them; none for another kind.
std::vector<uint32_t*> pixels32(HBITMAP bitmap) {
  DIBSECTION ds;
  memset(&ds, 0, sizeof ds);
  std::vector<uint32_t*> pixels;
  if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != int(sizeof ds) || ds.dsBm.bmBitsPixel != 32) return pixels;
  GdiFlush();
  auto* bits = static_cast<uint8_t*>(ds.dsBm.bmBits);
  for (int y = 0; y < ds.dsBm.bmHeight; ++y)
    for (int x = 0; x < ds.dsBm.bmWidth; ++x)
      pixels.push_back(reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y) * ds.dsBm.bmWidthBytes) + x);
  return pixels;
}

class Composition : public composetest::WorldFixture {
 protected:
  void openWorld(int32_t width = 256, int32_t height = 192, int depth = 8) {
    makeBackdrop(100, 50);
    open(width, height, depth);
    makePictures(4);
  }
};

TEST_F(Composition, FirstFrameShowsTheWorldInOneCopy) {
  KV_NEEDS_DEVICE();
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    sprites_.clear();
    openWorld(256, 192, depth);
    add(0, 10, 20);
    add(1, 200, 150);  // across the bottom right corner
    add(2, -10, 40);   // across the left edge
    add(3, 30, 30);    // over the first one
    watch();
    update();
    ASSERT_EQ(kvWatchedBlitCount(), 1);
    EXPECT_TRUE(sameRect(kvWatchedBlit(0), 0, 0, 256, 192));
    EXPECT_TRUE(showsWorld());
  }
}

TEST_F(Composition, NothingChangedCopiesNothing) {
  openWorld();
  add(0, 10, 20);
  add(1, 30, 25);
  update();
  kvResetGdiCounters();
  watch();
  update();
  EXPECT_EQ(kvBlitCount(), 0u) << "nothing is erased, drawn or copied";
  EXPECT_EQ(kvWatchedBlitCount(), 0);
  EXPECT_TRUE(showsWorld());
}

TEST_F(Composition, MovedSpriteCopiesTheCellsUnderBothRectangles) {
  KV_NEEDS_DEVICE();
  openWorld(512, 384);
  SpriteState& s = add(0, 10, 10);
  update();
  watch();
  move(s, 300, 200);
  update();
  const auto c = copies();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(sameRect(c[0], 0, 0, 128, 128));
  EXPECT_TRUE(sameRect(c[1], 256, 128, 128, 128));
  EXPECT_TRUE(showsWorld());
}

// Two solid squares A and B: which one the window shows where they overlap.
TEST_F(Composition, HigherPriorityStaysOnTop) {
  struct Case {
    const char* name;
    int32_t priorityA, priorityB;
    int32_t ax0, ay0, ax1, ay1;  // A's place before and after; B stays at (100, 100)
    bool aOnTop;
  };
  const Case cases[] = {
      {"A moves out from under B", 1, 2, 100, 100, 110, 108, false},
      {"A moves from a clear place under B", 1, 2, 10, 10, 90, 95, false},
      {"A of equal priority moves under B", 1, 1, 10, 10, 90, 95, true},
      {"A above B moves over it", 3, 2, 10, 10, 90, 95, true},
  };
  openWorld();
  const int red = addSolid(30, 30, level(5, 0, 0));
  const int blue = addSolid(30, 30, level(0, 0, 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteState& a = add(red, c.ax0, c.ay0);
    SpriteState& b = add(blue, 100, 100);
    setPriority(a, c.priorityA);
    setPriority(b, c.priorityB);
    update();
    move(a, c.ax1, c.ay1);
    update();
    EXPECT_EQ(rt().windowPixel(window_, 115, 115), c.aOnTop ? level(5, 0, 0) : level(0, 0, 5));
    // The reference draws in ascending priority, equal ones in list order
    // (A was attached first); where A ends on top among equals, it is drawn last.
    if (c.priorityA == c.priorityB) std::swap(sprites_[sprites_.size() - 2], sprites_[sprites_.size() - 1]);
    EXPECT_TRUE(showsWorld());
    close(sprites_[sprites_.size() - 1]);
    close(sprites_[sprites_.size() - 2]);
    update();
    EXPECT_TRUE(showsWorld());
    sprites_.clear();
  }
}

TEST_F(Composition, FirstCompositionAfterARebuildCopiesTheWholeControl) {
  KV_NEEDS_DEVICE();
  openWorld(300, 200);
  SpriteState& s = add(1, 40, 40);
  update();
  const auto checkWhole = [&](const char* after) {
    SCOPED_TRACE(after);
    watch();
    update();
    ASSERT_EQ(kvWatchedBlitCount(), 1);
    EXPECT_TRUE(sameRect(kvWatchedBlit(0), 0, 0, 300, 200));
    EXPECT_TRUE(showsWorld());
  };
  rt().set(surface_, "Depth", 16);
  depth_ = 16;
  checkWhole("a Depth change");
  rt().setObject(surface_, "Backdrop", makeBackdrop(37, 23));
  checkWhole("a Backdrop change");
  move(s, 50, 45);
  watch();
  update();
  EXPECT_EQ(kvWatchedBlitCount(), 1) << "one cell";
}

// One sprite in the middle of each cell of a 4 x 3 grid: the cells that
// become dirty go one by one while one stays clean, all at once when none
// does, and one by one again after that.
TEST_F(Composition, TheDirtyCellsGoOneByOneUnlessEveryCellIsDirty) {
  KV_NEEDS_DEVICE();
  openWorld(512, 384);
  std::vector<SpriteState*> inCells;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 4; ++column) inCells.push_back(&add(0, 128 * column + 50, 128 * row + 50));
  update();
  auto nudge = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) move(*inCells[i], inCells[i]->x + 1, inCells[i]->y + 1);
  };
  watch();
  nudge(11);  // all but the last cell, (3, 2)
  update();
  const auto c = copies();
  ASSERT_EQ(c.size(), 11u);
  for (size_t i = 0; i < c.size(); ++i)
    EXPECT_TRUE(sameRect(c[i], 128 * int32_t(i % 4), 128 * int32_t(i / 4), 128, 128)) << "copy " << i;
  EXPECT_TRUE(showsWorld());
  watch();
  nudge(12);
  update();
  ASSERT_EQ(kvWatchedBlitCount(), 1);
  EXPECT_TRUE(sameRect(kvWatchedBlit(0), 0, 0, 512, 384));
  EXPECT_TRUE(showsWorld());
  watch();
  nudge(1);
  update();
  ASSERT_EQ(kvWatchedBlitCount(), 1);
  EXPECT_TRUE(sameRect(kvWatchedBlit(0), 0, 0, 128, 128));
  EXPECT_TRUE(showsWorld());
}

TEST_F(Composition, ALastPartialCellIsCopiedToTheControlsEdge) {
  KV_NEEDS_DEVICE();
  openWorld(300, 200);
  SpriteState& s = add(0, 270, 20);  // in cell column 2, row 0
  update();
  watch();
  move(s, 272, 20);
  update();
  ASSERT_EQ(kvWatchedBlitCount(), 1);
  EXPECT_TRUE(sameRect(kvWatchedBlit(0), 256, 0, 44, 128));
  move(s, 272, 150);  // to cell row 1, 72 high
  watch();
  update();
  const auto c = copies();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(sameRect(c[0], 256, 0, 44, 128));
  EXPECT_TRUE(sameRect(c[1], 256, 128, 44, 72));
  EXPECT_TRUE(showsWorld());
}

TEST_F(Composition, RepaintedTileHalfOffScreenReachesTheControl) {
  KV_NEEDS_DEVICE();
  openWorld();
  scroll(32, 0);   // tile column 0 now starts at screen x -32
  add(2, 20, 10);  // over tile (0, 0), drawn on top of it again
  update();
  setTileKind(0, 0, 3);
  tileCalls = 0;
  rt().call(surface_, "PaintTile", {0, 0});
  EXPECT_EQ(tileCalls, 1) << "a zero-sized region paints one tile";
  watch();
  update();
  const auto c = copies();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(sameRect(c[0], 0, 0, 128, 128));
  EXPECT_TRUE(showsWorld());
}

TEST_F(Composition, RepaintedTileRedrawsTheSpritesOverIt) {
  openWorld();
  add(0, 60, 60);   // over tiles (0, 0) to (1, 1)
  add(1, 70, 100);  // over the first sprite, not over tile (0, 0)
  add(3, 150, 20);  // elsewhere
  update();
  setTileKind(0, 0, 1);
  setTileKind(1, 1, 2);
  rt().call(surface_, "PaintTile", {0, 0});
  rt().call(surface_, "PaintTile", {1, 1});
  update();
  EXPECT_TRUE(showsWorld());
}

TEST_F(Composition, RedrawRightAfterTheRebuildShowsTheBackgroundOnly) {
  openWorld();
  add(0, 10, 20);
  add(3, 100, 50);
  rt().redraw(surface_);
  EXPECT_TRUE(showsFrame(window_, 0, 0, width_, height_, expectedFrame(0, 0, width_, height_, {}), depth_));
  update();
  EXPECT_TRUE(showsWorld());
  // A later redraw shows the screen as last composed.
  rt().redraw(surface_);
  EXPECT_TRUE(showsWorld());
}

// A sprite marked for drawing by a tile repaint, that then moves under a
// sprite of higher priority, is drawn under it.
TEST_F(Composition, SpriteMarkedByARepaintThenMovedStaysUnderneath) {
  openWorld();
  const int red = addSolid(30, 30, level(5, 0, 0));
  const int blue = addSolid(30, 30, level(0, 0, 5));
  SpriteState& low = add(red, 10, 10);  // over tile (0, 0)
  add(blue, 150, 100);
  update();
  rt().call(surface_, "PaintTile", {0, 0});
  move(low, 140, 95);
  update();
  EXPECT_EQ(rt().windowPixel(window_, 160, 110), level(0, 0, 5));
  EXPECT_TRUE(showsWorld());
}

// A sprite that came into view in the last frame, under one that is closed:
// what the closed one covered of it is drawn again.
TEST_F(Composition, ClosingASpriteRedrawsOneThatCameIntoViewLastFrame) {
  openWorld();
  const int red = addSolid(40, 40, level(5, 0, 0));
  const int blue = addSolid(40, 40, level(0, 0, 5));
  SpriteState& low = add(red, 400, 50);  // out of view
  SpriteState& high = add(blue, 70, 70);
  update();
  move(low, 50, 50);  // comes into view under `high`
  update();
  EXPECT_TRUE(showsWorld());
  close(high);
  EXPECT_EQ(rt().windowPixel(window_, 80, 80), level(0, 0, 5)) << "the control waits for the next composition";
  update();
  EXPECT_EQ(rt().windowPixel(window_, 80, 80), level(5, 0, 0));
  EXPECT_TRUE(showsWorld());
}

// A sprite whose picture goes away while on screen is erased at the next
// composition, and what it covered is drawn again.
TEST_F(Composition, SpriteWhosePictureGoesIsErasedOnce) {
  for (bool cameLastFrame : {false, true}) {
    SCOPED_TRACE(cameLastFrame ? "came into view in the last frame" : "on screen for a while");
    sprites_.clear();
    openWorld();
    const int red = addSolid(40, 40, level(5, 0, 0));
    const int blue = addSolid(40, 40, level(0, 0, 5));
    add(red, 50, 50);
    SpriteState& high = add(blue, cameLastFrame ? -300 : 70, 70);
    update();
    update();
    move(high, 70, 70);
    update();
    setPicture(high, -1);
    update();
    EXPECT_EQ(rt().windowPixel(window_, 80, 80), level(5, 0, 0));
    EXPECT_EQ(rt().windowPixel(window_, 100, 100), backgroundAt(100, 100));
    EXPECT_TRUE(showsWorld());
    kvResetGdiCounters();
    watch();
    update();
    EXPECT_EQ(kvBlitCount(), 0u) << "erased once, not at every composition";
    EXPECT_EQ(kvWatchedBlitCount(), 0);
    setPicture(high, blue);
    update();
    EXPECT_TRUE(showsWorld());
  }
}

TEST_F(Composition, SpritesAcrossEveryEdge) {
  openWorld();
  const int32_t w = pictureWidth(3);
  const int32_t h = pictureHeight(3);
  const std::pair<int32_t, int32_t> places[] = {{-w + 1, 50}, {255, 50}, {100, -h + 1}, {100, 191},
                                                {-w, 50},     {256, 50}, {100, -h},     {100, 192}};
  for (auto [x, y] : places) add(3, x, y);
  update();
  EXPECT_TRUE(showsWorld());
  for (SpriteState& s : sprites_) move(s, s.x + 3, s.y - 2);
  update();
  EXPECT_TRUE(showsWorld());
}

}  // namespace

// The host's 32-bit pictures may carry a fourth byte in their pixels (an
// alpha a picture keeps): it reaches neither the buffers nor the window, in
// the backdrop, the sprites or what PaintTile draws; the window shows the
// colours with each pixel's fourth byte 0, as copies through 24 bits give it.
// A white pixel with a fourth byte is not white to GDI's mask: it shows.
TEST_F(Composition, FourthBytesOfPicturesNeverReachTheWindow) {
  const auto withFourthBytes = [this](HostObject picture, bool alsoWhite) {
    std::vector<uint32_t*> pixels = pixels32(rt().pictureBitmap(picture));
    ASSERT_FALSE(pixels.empty());
    for (uint32_t* p : pixels)
      if (alsoWhite || *p != 0xFFFFFFu) *p |= 0xA5000000u;
  };
  const auto fourthBytesClear = [this]() -> ::testing::AssertionResult {
    const std::vector<uint32_t*> pixels = pixels32(rt().windowBitmap(window_));
    if (pixels.size() != size_t(width_) * size_t(height_)) return ::testing::AssertionFailure() << "no window pixels";
    for (size_t i = 0; i < pixels.size(); ++i)
      if (*pixels[i] >> 24)
        return ::testing::AssertionFailure() << "window pixel " << i % size_t(width_) << "," << i / size_t(width_);
    return ::testing::AssertionSuccess();
  };
  withFourthBytes(makeBackdrop(100, 50), true);
  open(256, 192, 32);
  makePictures(4);
  for (int p = 0; p < 3; ++p) withFourthBytes(picture(p), false);
  add(0, 10, 20);
  add(1, 200, 150);
  add(2, 30, 30);
  update();
  EXPECT_TRUE(showsWorld());
  EXPECT_TRUE(fourthBytesClear());

  // Picture 3's white corner (0, 0) and inside, with the fourth byte too.
  withFourthBytes(picture(3), true);
  HostObject whiteToo = hold(rt().callObject(surface_, "NewSprite", {ref(picture(3)), 150, 20}));
  update();
  EXPECT_EQ(rt().windowPixel(window_, 150, 20), kWhite);
  EXPECT_EQ(rt().windowPixel(window_, 161, 30), kWhite);
  EXPECT_TRUE(fourthBytesClear());
  rt().call(whiteToo, "Close");

  // A tile handler that draws such a picture over its whole tile.
  const Color stampColor = level(2, 3, 4);
  HostObject stamp = patternPicture(64, 64, [&](int32_t, int32_t) { return stampColor; });
  withFourthBytes(stamp, true);
  rt().onPaintTile(surface_, [&](HostObject, HostObject g, int32_t, int32_t) { rt().drawPicture(g, stamp, 0, 0); });
  rt().call(surface_, "PaintTile", {2, 1});
  update();
  EXPECT_EQ(rt().windowPixel(window_, 130, 70), stampColor);
  EXPECT_TRUE(fourthBytesClear());
}
