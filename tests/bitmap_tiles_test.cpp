// Tile painting as an application meets it: PaintTile handlers that paint a
// tile of another surface, of another depth, through its PaintTile method,
// and a handler that closes its own surface in the middle of a tile.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/fixture.h"

namespace {

constexpr host::Color kRed = 0xFF0000;
constexpr host::Color kGreen = 0x00FF00;
constexpr host::Color kBlue = 0x0000FF;

class BitmapTiles : public kvtest::Fixture {
 protected:
  void paint(HostObject g, host::Color color, int32_t x, int32_t y, int32_t w, int32_t h) {
    rt().setForeColor(g, color);
    rt().fillRect(g, x, y, w, h);
  }
};

TEST_F(BitmapTiles, HandlerPaintsATileOfASurfaceOfAnotherDepth) {
  HostObject w = window(320, 128);
  HostObject sixteen = nullptr;
  int nested = 0;
  HostObject eight = hold(rt().addControl(w, "SpriteSurface", 0, 0, 128, 128, [&](HostObject control) {
    rt().onPaintTile(control, [&](HostObject, HostObject g, int32_t column, int32_t row) {
      paint(g, kRed, 0, 0, 64, 64);
      if (column == 0 && row == 0) {
        ++nested;
        rt().call(sixteen, "PaintTile", {0, 0});
        paint(g, kBlue, 0, 0, 16, 16);  // still drawing on the picture this tile was given
      }
    });
  }));
  bool green = false;  // the 16-bit surface's first tiles stay black
  sixteen = hold(rt().addControl(w, "SpriteSurface", 192, 0, 128, 128, [&](HostObject control) {
    rt().onPaintTile(control, [&](HostObject, HostObject g, int32_t, int32_t) {
      if (green) paint(g, kGreen, 0, 0, 64, 64);
    });
  }));
  rt().set(eight, "Depth", 8);
  rt().set(sixteen, "Depth", 16);
  rt().call(sixteen, "Update");  // its buffers exist from here
  green = true;

  rt().call(eight, "Update");
  rt().call(sixteen, "Update");

  EXPECT_EQ(nested, 1);
  // The 8-bit surface shows its tiles, world tile (0, 0) with the corner
  // drawn after the nested call.
  EXPECT_EQ(rt().windowPixel(w, 4, 4), kBlue);
  EXPECT_EQ(rt().windowPixel(w, 30, 30), kRed);
  EXPECT_EQ(rt().windowPixel(w, 64 + 10, 64 + 10), kRed);
  // The 16-bit one shows the tile its method repainted, the rest as before.
  EXPECT_EQ(rt().windowPixel(w, 192 + 10, 10), kGreen);
  EXPECT_EQ(rt().windowPixel(w, 192 + 64 + 10, 64 + 10), 0u);
  EXPECT_EQ(rt().pluginHeldPictures(), 1u) << "one tile picture, of the last depth painted";
}

TEST_F(BitmapTiles, HandlerThatClosesItsSurfaceMidTile) {
  int calls = 0;
  const SurfaceWindow sw = surfaceWindow(256, 192, [&](HostObject surface) {
    rt().onPaintTile(surface, [&](HostObject control, HostObject g, int32_t, int32_t) {
      ++calls;
      paint(g, kRed, 0, 0, 64, 64);
      rt().removeControl(control);
      paint(g, kGreen, 0, 0, 64, 64);
    });
  });
  rt().call(sw.surface, "Update");
  EXPECT_EQ(calls, 1) << "no tile after the surface closed";
  EXPECT_EQ(rt().windowPixel(sw.window, 10, 10), 0u) << "nothing reached the window";
}

}  // namespace
