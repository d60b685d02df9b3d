// Tiles repainted through the PaintTile method: the cells a tile covers on
// screen, a tile far from the view, and handlers raised inside Scroll.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/device.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

constexpr host::Color kRed = 0x00FF0000;

// Tiles filled whole with a colour of their column and row, which a test
// can change before it repaints the tile.
class TileFaults : public kvtest::Fixture {
 protected:
  std::map<std::pair<int32_t, int32_t>, host::Color> colours;
  int paints = 0;

  static host::Color ruleColour(int32_t column, int32_t row) {
    const uint32_t c = uint32_t(column) & 3, r = uint32_t(row) & 3;
    return host::Color(51 * (1 + c)) << 16 | host::Color(51 * (1 + r)) << 8 | 0x33;
  }
  host::Color tileColour(int32_t column, int32_t row) const {
    auto it = colours.find({column, row});
    return it == colours.end() ? ruleColour(column, row) : it->second;
  }
  void fillTiles(HostObject surface) {
    rt().onPaintTile(surface, [this](HostObject, HostObject g, int32_t column, int32_t row) {
      ++paints;
      rt().setForeColor(g, tileColour(column, row));
      rt().fillRect(g, 0, 0, 64, 64);
    });
  }
  // What the window shows at (x, y) of a surface at the window's (0, 0)
  // with nothing but tiles, at scroll (scrollX, scrollY).
  host::Color expected(int32_t x, int32_t y, int32_t scrollX, int32_t scrollY) const {
    const int64_t wx = int64_t(x) + scrollX, wy = int64_t(y) + scrollY;
    auto tile = [](int64_t v) { return int32_t(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
    return tileColour(tile(wx), tile(wy));
  }
};

// A repainted tile reaches the window in every cell it covers on screen,
// also when only its last column or row is on screen.
TEST_F(TileFaults, ARepaintedTileReachesTheWindowWhereverItShows) {
  struct Case {
    int32_t scrollX, scrollY;
    int32_t column, row;  // the tile repainted
    int32_t x, y;         // a window pixel that tile covers
  };
  const Case cases[] = {
      {63, 63, 0, 0, 0, 0},        // only the tile's last pixel on screen
      {63, 0, 0, 1, 0, 70},        // its last column
      {0, 63, 2, 0, 130, 0},       // its last row, in the second column of cells
      {32, 0, 0, 0, 0, 10},        // half of it
      {-20, -20, 3, 2, 213, 149},  // on screen across cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tile (" << c.column << ", " << c.row << ") at scroll (" << c.scrollX << ", "
                                      << c.scrollY << ")");
    auto [window, surface] = surfaceWindow(256, 192, [&](HostObject control) { fillTiles(control); });
    rt().call(surface, "Update");
    rt().call(surface, "Scroll", {c.scrollX, c.scrollY});
    ASSERT_EQ(rt().windowPixel(window, c.x, c.y), expected(c.x, c.y, c.scrollX, c.scrollY));
    colours[{c.column, c.row}] = kRed;
    rt().call(surface, "PaintTile", {c.column, c.row});
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, c.x, c.y), kRed);
    colours.clear();
    rt().closeWindow(window);
  }
}

// A tile 65536 pixels (or a multiple) away from a tile in the background
// buffer is repainted nowhere: the near tile keeps its pixels, which the
// next erasure there shows.
TEST_F(TileFaults, AFarTileRepaintedLeavesTheNearOneAlone) {
  struct Case {
    int32_t column, row;
    bool backdrop;  // a backdrop whose width does not divide 65536, no PaintTile handler
  };
  const Case cases[] = {{1024, 0, false},    {0, 1024, false}, {-1024, 0, false},
                        {1025, 2048, false}, {1024, 0, true},  {2048, -1024, true}};
  const HostObject pic = solidPicture(8, 8, 0x0000FF00);
  const HostObject backdrop = patternPicture(
      100, 60, [](int32_t x, int32_t y) { return host::Color(x * 2) << 16 | host::Color(y * 4) << 8 | 0x80; });
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tile (" << c.column << ", " << c.row << ")"
                                      << (c.backdrop ? " of a backdrop" : ""));
    auto [window, surface] = surfaceWindow(256, 192, [&](HostObject control) {
      if (!c.backdrop) fillTiles(control);
    });
    if (c.backdrop) rt().setObject(surface, "Backdrop", backdrop);
    // A sprite over the near tile, to be erased after the repaint.
    const int32_t nearX = int32_t(uint32_t(c.column) * 64 % 65536), nearY = int32_t(uint32_t(c.row) * 64 % 65536);
    const int32_t sx = int16_t(nearX) + 10, sy = int16_t(nearY) + 10;
    rt().call(surface, "Update");
    const host::Color before = rt().windowPixel(window, sx + 2, sy + 2);
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(pic), sx, sy}));
    rt().call(surface, "Update");
    colours[{c.column, c.row}] = kRed;
    paints = 0;
    rt().call(surface, "PaintTile", {c.column, c.row});
    rt().set(s, "Y", sy + 16);  // erased at its old place
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, sx + 2, sy + 2), before) << "the far tile landed on the near one";
    EXPECT_EQ(paints, 0) << "a tile outside the buffer was offered to the handler";
    rt().call(s, "Close");
    colours.clear();
    rt().closeWindow(window);
  }
}

// What a PaintTile handler raised inside Scroll does lands where the
// finished scroll shows it: a tile it repaints, a sprite it moves or closes
// and composes with Update, on either axis of the scroll.
TEST_F(TileFaults, WhatAHandlerDoesInsideAScrollLandsInPlace) {
  enum Action { kRepaint, kMove, kClose };
  struct Case {
    Action action;
    int32_t dx, dy;
  };
  const Case cases[] = {{kRepaint, 65, 10}, {kRepaint, 65, -10}, {kRepaint, -65, 30}, {kRepaint, 10, 65},
                        {kMove, 65, 10},    {kMove, -70, -12},   {kMove, 12, -70},    {kClose, 65, 10},
                        {kClose, -65, 20},  {kRepaint, 0, 70},   {kMove, 70, 0}};
  const host::Color kSprite = 0x00FFFF00;
  const HostObject pic = solidPicture(20, 20, kSprite);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.action == kRepaint ? "repaint"
                                          : c.action == kMove  ? "move"
                                                               : "close")
                                      << " inside Scroll(" << c.dx << ", " << c.dy << ")");
    auto [window, surface] = surfaceWindow(256, 192, [&](HostObject control) { fillTiles(control); });
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(pic), 100, 100}));
    bool done = false, scrolling = false;
    int32_t spriteX = 100;
    bool spriteShown = true;
    rt().onPaintTile(surface, [&](HostObject control, HostObject g, int32_t column, int32_t row) {
      rt().setForeColor(g, tileColour(column, row));
      rt().fillRect(g, 0, 0, 64, 64);
      if (!scrolling || done) return;
      done = true;
      if (c.action == kRepaint) {
        colours[{1, 1}] = kRed;
        rt().call(control, "PaintTile", {1, 1});
      } else if (c.action == kMove) {
        spriteX = 130;
        rt().set(s, "X", spriteX);
        rt().call(control, "Update");
      } else {
        spriteShown = false;
        rt().call(s, "Close");
        rt().call(control, "Update");
      }
    });
    rt().call(surface, "Update");
    scrolling = true;
    rt().call(surface, "Scroll", {c.dx, c.dy});
    scrolling = false;
    ASSERT_TRUE(done) << "no tile was painted inside the scroll";
    int wrong = 0;
    for (int32_t y = 0; y < 192; y += 3) {
      for (int32_t x = 0; x < 256; x += 3) {
        const int64_t wx = int64_t(x) + c.dx, wy = int64_t(y) + c.dy;
        const bool onSprite = spriteShown && wx >= spriteX && wx < spriteX + 20 && wy >= 100 && wy < 120;
        const host::Color want = onSprite ? kSprite : expected(x, y, c.dx, c.dy);
        if (rt().windowPixel(window, x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << rt().windowPixel(window, x, y)
                        << " where the scrolled view shows " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
    colours.clear();
    rt().closeWindow(window);
  }
}

}  // namespace
