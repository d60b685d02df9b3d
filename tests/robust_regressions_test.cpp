// Faults that the random tester found, each as the smallest application
// that shows it, driven through the host.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>

#include "platform/device.h"
#include "support/device_switches.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

// The largest controls ask for buffers that a 32-bit process may not be
// able to have: the stand-in's GDI must see the failure, not the
// sanitizer's allocator stop the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

class Robust : public kvtest::Fixture {};

// A control that the host has closed stays an object the application may
// still call. Its close callback has run and will not run again, so the
// surface must take no new reference that only that callback would give
// back: a sprite put on it, a picture cached for it, a backdrop.
TEST_F(Robust, AClosedSurfaceTakesNoNewReferences) {
  auto [window, surface] = surfaceWindow(128, 96);
  HostObject pic = solidPicture(8, 8, 0x00FF0000);
  rt().removeControl(surface);

  HostObject made = hold(rt().callObject(surface, "NewSprite", {ref(pic), 5, 6}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rt().get(made, "X"), 5);
  EXPECT_EQ(rt().get(made, "Y"), 6);
  EXPECT_EQ(rt().getObject(made, "Image"), pic);
  EXPECT_EQ(rt().lockCount(made), 1) << "the closed surface locked the sprite it made";

  HostObject plain = hold(rt().newObject("Sprite"));
  rt().call(surface, "Attach", {ref(plain)});
  EXPECT_EQ(rt().lockCount(plain), 1) << "the closed surface took the sprite";

  rt().setObject(surface, "Backdrop", pic);
  // The test's lock and the made sprite's Image: nothing of the surface's.
  EXPECT_EQ(rt().lockCount(pic), 2);

  rt().call(made, "Close");
  EXPECT_EQ(rt().lockCount(pic), 1);
}

// A backdrop smaller than a tile is repeated across the whole background at
// every rebuild. Copied one repetition at a time, a 1 x 1 backdrop on a
// control 32767 pixels wide took six million copies (half a minute under
// the sanitizers); the rebuild must cost copies in proportion to the tiles,
// and still show the backdrop's pixel everywhere.
TEST_F(Robust, ATinyBackdropOnAHugeControlIsRepeatedInFewCopies) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(400, 100, 0, 0, 32767, 64);
  rt().set(surface, "Depth", 32);
  rt().call(surface, "Update");
  const HostObject dot = solidPicture(1, 1, 0x00336699);
  const HostObject stripe = solidPicture(3, 1, 0x00993366);
  for (HostObject backdrop : {dot, stripe}) {
    kvResetGdiCounters();
    rt().setObject(surface, "Backdrop", backdrop);
    EXPECT_LT(kvBlitCount(), 20000u) << "copies for one rebuild with a " << rt().pictureWidth(backdrop)
                                     << " x 1 backdrop";
    rt().call(surface, "Update");
    for (int32_t x : {0, 37, 255, 399}) {
      EXPECT_EQ(rt().windowPixel(window, x, 10), rt().picturePixel(backdrop, 0, 0)) << "at x " << x;
    }
  }
}

// A host that gives a control no graphics ("KOVAGetControlGraphics"
// missing, or a control on no window): the frames are composed and copied
// nowhere, and no host service is called with the missing graphics.
class WithoutControlGraphics : public Robust {
 protected:
  void configure(host::Settings& settings) override { settings.withheld = {"KOVAGetControlGraphics"}; }
};

TEST_F(WithoutControlGraphics, FramesReachNoGraphicsAndNoServiceGetsANullObject) {
  auto [window, surface] = surfaceWindow(128, 96);
  const HostObject pic = solidPicture(8, 8, 0x00FF0000);
  hold(rt().callObject(surface, "NewSprite", {ref(pic), 10, 10}));
  rt().call(surface, "Update");
  rt().call(surface, "Scroll", {5, 3});
  rt().redraw(surface);
  rt().call(surface, "Update");
  EXPECT_TRUE(rt().hostErrors().empty()) << rt().hostErrors().front();
  EXPECT_EQ(rt().windowPixel(window, 12, 12), 0x00000000u) << "something reached the window";
}

// A negative FrameSpeed gives a negative interval, so that a frame runs on
// every pass. Added to a clock still below the interval's size (the first
// minutes after the machine starts), the next frame's tick wrapped to the far
// end of the 32-bit range and the loop ran no frame for 49 days.
TEST_F(Robust, ANegativeFrameSpeedRunsAFrameEveryPassAtAnyTick) {
  KV_NEEDS_DEVICE();
  int frames = 0;
  auto [window, surface] =
      surfaceWindow(64, 64, [&](HostObject control) { rt().onNextFrame(control, [&](HostObject) { ++frames; }); });
  struct Passes {
    host::Runtime* rt;
    HostObject surface;
    int left;
  };
  for (int32_t speed : {-3, -61, -1000, INT32_MIN}) {
    frames = 0;
    rt().set(surface, "FrameSpeed", speed);
    Passes passes{&rt(), surface, 20};
    {
      const kvtest::PeekHook stopper(
          [](void* context) {
            auto* p = static_cast<Passes*>(context);
            if (--p->left == 0) p->rt->call(p->surface, "Stop");
          },
          &passes);
      kvSetClock(1000);
      rt().call(surface, "Run");
    }
    EXPECT_EQ(frames, 20) << "FrameSpeed " << speed;
  }
}

// Controls of every size the 16-bit bounds can give, up to 32767 on both
// sides: every call works or does less, nothing breaks. Each call keeps the
// state it is given whatever the size. "Less" is one of two things: a
// control whose buffers at depths 16 and 32 are beyond what GDI makes paints
// no tile and copies nothing; a control whose width or height wraps to no
// size in the 16-bit bounds (40000, 65536) copies nothing. Either way the
// window stays black. Every other control shows its tiles with the sprite
// over them in its own rectangle of the window, and nothing outside it.
TEST_F(Robust, ControlsOfAnySizeSurviveEveryCall) {
  constexpr host::Color kTile = 0x000000FF, kRed = 0x00FF0000, kGreen = 0x0000FF00;
  const HostObject pic = solidPicture(13, 7, kRed);
  const HostObject thin = solidPicture(2000, 4, kGreen);
  enum class Does { shows, noBuffers, noSize };
  struct Size {
    int32_t width, height, depth;
    Does does;
  };
  const Size sizes[] = {{32767, 32767, 32, Does::noBuffers},
                        {32767, 32767, 16, Does::noBuffers},
                        {32767, 1, 8, Does::shows},
                        {1, 32767, 8, Does::shows},
                        {40000, 64, 8, Does::noSize},
                        {65536, 65536, 8, Does::noSize},
                        {1, 1, 8, Does::shows}};
  constexpr int32_t kWindowWidth = 400, kWindowHeight = 300;
  for (Size size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << " at depth " << size.depth);
    int tiles = 0;
    auto [window, surface] =
        surfaceWindow(kWindowWidth, kWindowHeight, 0, 0, size.width, size.height, [&](HostObject control) {
          rt().onPaintTile(control, [&](HostObject, HostObject g, int32_t, int32_t) {
            ++tiles;
            rt().setForeColor(g, kTile);
            rt().fillRect(g, 0, 0, 64, 64);
          });
        });
    rt().set(surface, "Depth", size.depth);
    if (kvDeviceAvailable()) kvWatchBitmap(rt().windowBitmap(window));
    // What the window must show with a picture of width x height at (x, y)
    // on the control.
    const auto expectWindow = [&](const char* when, int32_t x, int32_t y, int32_t width, int32_t height,
                                  host::Color color) {
      SCOPED_TRACE(when);
      if (kvDeviceAvailable()) {
        if (size.does == Does::shows) {
          EXPECT_GT(kvWatchedBlitCount(), 0) << "nothing reached the window";
        } else {
          EXPECT_EQ(kvWatchedBlitCount(), 0) << "copies reached the window";
        }
      }
      if (size.does == Does::noBuffers) {
        EXPECT_EQ(tiles, 0) << "tiles painted with no buffer to hold them";
      }
      kvClearWatchedBlits();
      tiles = 0;
      int wrong = 0;
      std::string first;
      for (int32_t wy = 0; wy < kWindowHeight; ++wy)
        for (int32_t wx = 0; wx < kWindowWidth; ++wx) {
          const bool inControl = size.does == Does::shows && wx < size.width && wy < size.height;
          const bool inPicture = wx >= x && wx < x + width && wy >= y && wy < y + height;
          const host::Color want = !inControl ? 0 : inPicture ? color : kTile;
          const host::Color got = rt().windowPixel(window, wx, wy);
          if (got != want && wrong++ == 0)
            first = "first at (" + std::to_string(wx) + ", " + std::to_string(wy) + "): " + std::to_string(got) +
                    " instead of " + std::to_string(want);
        }
      EXPECT_EQ(wrong, 0) << "pixels of the window differ; " << first;
    };
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(pic), 30, 30}));
    rt().call(surface, "Update");
    expectWindow("the first Update", 30, 30, 13, 7, kRed);
    rt().setObject(s, "Image", thin);
    rt().call(surface, "Scroll", {70, -70});
    rt().redraw(surface);
    rt().call(surface, "PaintTile", {1, 1});
    const int32_t otherDepth = size.depth == 16 ? 32 : 16;
    rt().set(surface, "Depth", otherDepth);
    rt().call(surface, "Update");
    expectWindow("the last Update", 30 - 70, 30 + 70, 2000, 4, kGreen);
    EXPECT_EQ(rt().get(s, "X"), 30);
    EXPECT_EQ(rt().get(s, "Y"), 30);
    EXPECT_EQ(rt().getObject(s, "Image"), thin);
    EXPECT_EQ(rt().get(surface, "ScrollX"), 70);
    EXPECT_EQ(rt().get(surface, "ScrollY"), -70);
    EXPECT_EQ(rt().get(surface, "Depth"), otherDepth);
    rt().call(s, "Close");
    EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
    rt().closeWindow(window);
  }
}

// The colour a tile is painted with, never white.
host::Color tileColor(int32_t column, int32_t row) {
  return (uint32_t(column) * 0x9E3779B1u ^ uint32_t(row) * 0x85EBCA77u) & 0x00F0F0F0u;
}

// Scroll by any amount, up to the whole 32-bit range: the call ends after a
// bounded number of tiles, ScrollX and ScrollY wrap, and the window shows
// what a fresh rebuild at the new position shows. Up to 65536 pixels every
// tile strip the view passes is painted, as the slide goes; beyond, only
// the strips still in the buffer at the end need be.
TEST_F(Robust, AScrollOfAnyLengthEndsAndShowsAFreshRebuild) {
  struct Case {
    int32_t dx, dy;
  };
  const Case cases[] = {
      {INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN},  {INT32_MAX, INT32_MIN},
      {65536, 0},     {-65536, 0},    {0, 65536},     {65537, -65537}, {1000000, 3},
      {-1000, 130},   {64, 0},        {65, 0},        {-1, -65},       {INT32_MIN + 1, INT32_MAX - 1},
  };
  constexpr int32_t kWidth = 256, kHeight = 192;
  // Tiles that a row or column of the background buffer touches: one beyond its far edge.
  constexpr int32_t kColumns = (kWidth + 63) / 64 + 2 + 1;
  constexpr int32_t kRows = (kHeight + 63) / 64 + 2 + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Scroll(" << c.dx << ", " << c.dy << ")");
    int tiles = 0;
    auto [window, surface] = surfaceWindow(kWidth, kHeight, [&](HostObject control) {
      rt().onPaintTile(control, [&](HostObject, HostObject g, int32_t column, int32_t row) {
        ++tiles;
        rt().setForeColor(g, tileColor(column, row));
        rt().fillRect(g, 0, 0, 64, 64);
        rt().setForeColor(g, tileColor(row, column));
        rt().fillRect(g, column & 31, row & 31, 9, 5);
      });
    });
    rt().call(surface, "Update");
    tiles = 0;
    rt().call(surface, "Scroll", {c.dx, c.dy});
    EXPECT_EQ(rt().get(surface, "ScrollX"), c.dx);
    EXPECT_EQ(rt().get(surface, "ScrollY"), c.dy);
    // Shifts of the background buffer from the start origin 64: the strips painted.
    auto shifts = [](int32_t d) {
      const int64_t origin = 64 + int64_t(d);
      return origin < 0 ? (-origin + 63) / 64 : origin > 128 ? (origin - 128 + 63) / 64 : 0;
    };
    const bool exact = c.dx >= -65536 && c.dx <= 65536 && c.dy >= -65536 && c.dy <= 65536;
    const int64_t specified = shifts(c.dx) * kRows + shifts(c.dy) * kColumns;
    if (exact) {
      EXPECT_EQ(tiles, specified);
    } else {
      EXPECT_LE(tiles, 2 * kColumns * kRows);
    }
    const uint32_t scrolled = rt().windowChecksum(window);
    rt().setObject(surface, "Backdrop", nullptr);  // rebuilds where the view now is
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowChecksum(window), scrolled) << "the scrolled frame differs from a fresh rebuild";
    rt().closeWindow(window);
  }
}

// Positions wrap at the ends of the 32-bit range: a view just below
// INT32_MAX shows the sprites just above INT32_MIN to its right.
TEST_F(Robust, TheWorldWrapsAtTheEndsOfThe32BitRange) {
  auto [window, surface] = surfaceWindow(256, 64);
  const HostObject red = solidPicture(8, 8, 0x00FF0000);
  const HostObject blue = solidPicture(8, 8, 0x000000FF);
  rt().set(surface, "Depth", 32);
  rt().set(surface, "ScrollX", INT32_MAX - 100);
  rt().set(surface, "ScrollY", INT32_MIN + 10);
  HostObject before = hold(rt().callObject(surface, "NewSprite", {ref(red), INT32_MAX - 50, INT32_MIN + 20}));
  HostObject after = hold(rt().callObject(surface, "NewSprite", {ref(blue), INT32_MIN + 10, INT32_MIN + 20}));
  rt().call(surface, "Update");
  EXPECT_EQ(rt().get(before, "ScreenX"), 50);
  EXPECT_EQ(rt().get(after, "ScreenX"), 111);
  EXPECT_EQ(rt().windowPixel(window, 52, 12), 0x00FF0000u);
  EXPECT_EQ(rt().windowPixel(window, 113, 12), 0x000000FFu);
  // Scrolled across the seam by Scroll: both move with the view.
  rt().call(surface, "Scroll", {120, 0});
  EXPECT_EQ(rt().get(surface, "ScrollX"), INT32_MIN + 19);
  EXPECT_EQ(rt().windowPixel(window, 113 - 120 + 2, 12), 0x00000000u) << "the red sprite left the view";
  EXPECT_EQ(rt().get(after, "ScreenX"), -9);
  rt().set(after, "ScreenX", 40);
  rt().call(surface, "Update");
  EXPECT_EQ(rt().windowPixel(window, 42, 12), 0x000000FFu);
}

}  // namespace
