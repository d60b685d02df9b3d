// The composition under abuse: PaintTile handlers that close the control
// or call back into it while tiles are being painted, controls wider than
// 16 bits, and sprites and views at the far ends of the 32-bit world.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "compose_world.h"

namespace {

using composetest::ref;
using composetest::SpriteState;

class Abuse : public composetest::WorldFixture {
 protected:
  void openWorld(int32_t width = 256, int32_t height = 192) {
    makeBackdrop(100, 50);
    open(width, height, 8);
    makePictures(4);
    add(0, 20, 30);
    add(1, 50, 40);
    add(3, 230, 150);
  }
  // The world's tiles, with `inside` run once, at the given call, from
  // inside the handler.
  void onTile(int call, std::function<void()> inside) {
    rt().onPaintTile(surface_, [this, call, inside](HostObject, HostObject g, int32_t column, int32_t row) {
      if (++tileCalls == call) inside();
      const int kind = tileKind(column, row);
      if (kind == 0) return;
      const Shape s = tileShape(kind);
      rt().setForeColor(g, tileColor(kind, column, row));
      rt().fillRect(g, s.x, s.y, s.width, s.height);
    });
    tileCalls = 0;
  }

  // What the application may do that paints tiles.
  struct Trigger {
    const char* name;
    bool builtBefore;  // the buffers exist when it is called
    std::function<void()> run;
  };
  std::vector<Trigger> triggers() {
    return {
        {"the first Update", false, [] {}},
        {"the first redraw", false, [this] { rt().redraw(surface_); }},
        {"the first Scroll", false, [this] { scroll(3, 4); }},
        {"Run", false,
         [this] {
           onFrame = [this](HostObject c) { rt().call(c, "Stop"); };
           rt().call(surface_, "Run");
           onFrame = nullptr;
         }},
        {"a Scroll across a tile edge", true, [this] { scroll(-130, 70); }},
        {"a long Scroll", true, [this] { scroll(-1000, 700); }},
        {"the PaintTile method", true,
         [this] {
           for (int32_t column : {1, 2, 3}) rt().call(surface_, "PaintTile", {column, 1});
         }},
        {"a Depth change", true, [this] { rt().set(surface_, "Depth", 32); }},
        {"a Backdrop change", true, [this] { rt().setObject(surface_, "Backdrop", nullptr); }},
    };
  }
};

TEST_F(Abuse, HandlerClosesTheControl) {
  for (const Trigger& t : triggers()) {
    for (int call : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << t.name << ", closed at tile " << call);
      sprites_.clear();
      openWorld();
      if (t.builtBefore) update();
      onTile(call, [this] { rt().removeControl(surface_); });
      t.run();
      if (!t.builtBefore) update();
      EXPECT_EQ(tileCalls, call) << "no tile is painted after the close";
      // A closed control does nothing more.
      tileCalls = 0;
      update();
      rt().call(surface_, "Scroll", {100, 100});
      rt().call(surface_, "PaintTile", {0, 0});
      rt().set(surface_, "Depth", 16);
      EXPECT_EQ(tileCalls, 0);
      for (SpriteState& s : sprites_) EXPECT_EQ(rt().getObject(s.object, "Image"), nullptr);
    }
  }
}

// Calls back into the surface from inside the handler: afterwards the
// window shows the world as it then is.
TEST_F(Abuse, HandlerCallsBackIntoTheSurface) {
  struct Inner {
    const char* name;
    std::function<void()> run;
    std::vector<int> calls = {2, 9};  // at the second tile, or at tile (0, 0) of a build
  };
  const Inner inners[] = {
      {"Scroll", [this] { scroll(70, -20); }},
      {"a long Scroll", [this] { scroll(-700, 300); }},
      // Only where the outer tile is out of view: a tile painted from inside
      // another's handler at the same depth draws on the same tile picture,
      // and the outer tile then gets the inner one's pixels.
      {"PaintTile",
       [this] {
         setTileKind(2, 1, 2);
         rt().call(surface_, "PaintTile", {2, 1});
       },
       {2}},
      {"Depth",
       [this] {
         rt().set(surface_, "Depth", 32);
         depth_ = 32;
       }},
      {"Backdrop", [this] { rt().setObject(surface_, "Backdrop", makeBackdrop(31, 17)); }},
      {"Update", [this] { update(); }},
  };
  for (const Trigger& t : triggers()) {
    for (const Inner& inner : inners) {
      for (int call : inner.calls) {
        SCOPED_TRACE(::testing::Message() << inner.name << " inside " << t.name << " at tile " << call);
        sprites_.clear();
        openWorld();
        if (t.builtBefore) update();
        onTile(call, inner.run);
        t.run();
        // The backdrop the trigger gave stays given.
        if (std::string(t.name) == "a Backdrop change" && std::string(inner.name) != "Backdrop") noBackdrop();
        if (std::string(t.name) == "a Depth change" && std::string(inner.name) != "Depth") depth_ = 32;
        update();
        EXPECT_TRUE(showsWorld());
        scroll(-3, 5);
        EXPECT_TRUE(showsWorld());
      }
    }
  }
}

TEST_F(Abuse, ControlWiderThanSixteenBits) {
  makeBackdrop(100, 50);
  makePictures(4);
  window_ = window(1000, 60);
  // Control x 20000 is at window x 0.
  surface_ = hold(rt().addControl(window_, "SpriteSurface", -20000, 0, 40000, 60,
                                  [this](HostObject control) { drawTiles(control); }));
  width_ = 1000;
  height_ = 60;
  rt().setObject(surface_, "Backdrop", makeBackdrop(100, 50));
  add(0, 20100, 10);
  SpriteState& moving = add(1, 20500, 20);
  add(2, 39000, 5);  // beyond what the buffers follow
  const auto showsPart = [&] {
    return showsFrame(window_, 0, 0, 1000, 60, expectedFrame(scrollX() + 20000, scrollY(), 1000, 60, sprites_), 8);
  };
  update();
  EXPECT_TRUE(showsPart());
  move(moving, 20530, 25);
  update();
  EXPECT_TRUE(showsPart());
  scroll(150, -10);
  EXPECT_TRUE(showsPart());
  rt().call(surface_, "PaintTile", {320, 0});
  update();
  EXPECT_TRUE(showsPart());
}

// A control whose buffers are beyond what GDI makes, at every depth it is
// given: every call still keeps the control's state, no tile is painted with
// nowhere to put it, and nothing reaches the window, which stays black
// (without buffers a copy could only bring what no frame composed).
TEST_F(Abuse, HugeControl) {
  makePictures(2);
  window_ = window(300, 200);
  surface_ = hold(rt().addControl(window_, "SpriteSurface", -20000, -20000, 40000, 40000,
                                  [this](HostObject control) { drawTiles(control); }));
  // At 24 bits the buffers are beyond what the bitmap layer can make.
  rt().set(surface_, "Depth", 32);
  watch();
  SpriteState& s = add(0, 20010, 20010);  // at window (10, 10), were anything shown
  update();
  scroll(5000, -70000);
  rt().call(surface_, "PaintTile", {-2, 7});
  rt().set(surface_, "Depth", 16);
  rt().set(surface_, "Depth", 32);
  rt().redraw(surface_);
  move(s, 20040, 20030);
  update();
  EXPECT_EQ(scrollX(), 5000);
  EXPECT_EQ(scrollY(), -70000);
  EXPECT_EQ(rt().get(surface_, "Depth"), 32);
  EXPECT_EQ(rt().get(s.object, "X"), 20040);
  EXPECT_EQ(rt().getObject(s.object, "Image"), picture(0));
  EXPECT_EQ(tileCalls, 0) << "tiles painted with no background buffer to hold them";
  EXPECT_EQ(kvWatchedBlitCount(), 0) << "copies reached the window from buffers that could not be made";
  int shown = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) shown += rt().windowPixel(window_, x, y) != composetest::kBlack;
  EXPECT_EQ(shown, 0) << "pixels of the window are no longer black";
}

TEST_F(Abuse, FarEndsOfTheWorld) {
  makeBackdrop(100, 50);
  open(256, 192, 8);
  makePictures(4);
  add(0, INT32_MIN, INT32_MIN);
  add(1, INT32_MAX - 5, 50);  // reaches past the end of the world
  add(2, INT32_MAX - 120, 100);
  add(3, INT32_MIN + 60, 120);  // just after the end, seen from the far end
  update();
  EXPECT_TRUE(showsWorld());
  scroll(INT32_MAX - 150, 0);  // the view spans the end of the world
  EXPECT_TRUE(showsWorld());
  for (SpriteState& s : sprites_) move(s, composetest::wrap32(int64_t(s.x) + 7), s.y + 3);
  update();
  EXPECT_TRUE(showsWorld());
  scroll(-64, -65);
  EXPECT_TRUE(showsWorld());
  // A write of ScrollY moves nothing (the buffers no longer match the view
  // until they are rebuilt).
  rt().set(surface_, "ScrollY", INT32_MIN + 20);
  rt().call(surface_, "PaintTile", {33554431, -33554432});
  update();
  scroll(INT32_MIN, INT32_MAX);
  rt().set(surface_, "Depth", 16);
  depth_ = 16;
  update();
  EXPECT_TRUE(showsWorld());
  scroll(100, -100);
  EXPECT_TRUE(showsWorld());
}

}  // namespace
