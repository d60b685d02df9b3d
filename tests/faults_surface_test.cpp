// The surface control: a control that moves, pictures used before the
// control opens, a first build that GDI refused in part, Depth values no
// bitmap can be made at, the priority NewSprite gives at the top of the range.
#include <gtest/gtest.h>

#include <limits.h>

#include <functional>

#include "platform/device.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

constexpr host::Color kBackdrop = 0x00336699;
constexpr host::Color kRed = 0x00FF0000;
constexpr host::Color kBlue = 0x000000FF;

class SurfaceFaults : public kvtest::Fixture {
 protected:
  // An empty NextFrame handler installed as the control opens, so that a
  // case can give the frames their work later.
  const std::function<void(HostObject)> handlesNextFrame = [this](HostObject control) {
    rt().onNextFrame(control, [](HostObject) {});
  };
};

// After SurfaceLeft or SurfaceTop changes (size unchanged) the frames go to
// the control's new place, the whole control at the first one.
TEST_F(SurfaceFaults, FramesFollowAControlThatMoves) {
  struct Case {
    int32_t left, top;
    bool inRun;  // moved by a NextFrame handler while Run's loop runs
  };
  const Case cases[] = {{200, 0, false}, {0, 150, false}, {150, 120, false}, {210, 170, true}};
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  const HostObject pic = solidPicture(8, 8, kRed);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "moved to (" << c.left << ", " << c.top << ")" << (c.inRun ? " in Run" : ""));
    auto [window, surface] = surfaceWindow(400, 300, 10, 20, 128, 96, handlesNextFrame);
    rt().setObject(surface, "Backdrop", backdrop);
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(pic), 4, 4}));
    rt().call(surface, "Update");
    ASSERT_EQ(rt().windowPixel(window, 10 + 50, 20 + 50), kBackdrop);
    if (c.inRun) {
      int frames = 0;
      rt().onNextFrame(surface, [&](HostObject control) {
        if (++frames == 1) {
          rt().set(control, "SurfaceLeft", c.left);
          rt().set(control, "SurfaceTop", c.top);
        }
        if (frames == 2) rt().set(s, "X", 40);
        if (frames == 3) rt().call(control, "Stop");
      });
      rt().call(surface, "Run");
      rt().onNextFrame(surface, nullptr);
    } else {
      rt().set(surface, "SurfaceLeft", c.left);
      rt().set(surface, "SurfaceTop", c.top);
      rt().call(surface, "Update");
      rt().set(s, "X", 40);
      rt().call(surface, "Update");
    }
    EXPECT_EQ(rt().get(surface, "SurfaceWidth"), 128);
    EXPECT_EQ(rt().windowPixel(window, c.left + 50, c.top + 50), kBackdrop) << "the new place shows no background";
    EXPECT_EQ(rt().windowPixel(window, c.left + 127, c.top + 95), kBackdrop) << "the new place's far corner";
    EXPECT_EQ(rt().windowPixel(window, c.left + 42, c.top + 6), kRed) << "the moved sprite at the new place";
    EXPECT_EQ(rt().windowPixel(window, c.left + 6, c.top + 6), kBackdrop) << "the sprite's old place at the new place";
    rt().closeWindow(window);
  }
}

// The runtime redraw that comes before the control opens finds nothing to
// show and changes nothing; after the open it shows the buffers.
TEST_F(SurfaceFaults, ARedrawBeforeTheOpenShowsNothingAndBreaksNothing) {
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96, [&](HostObject control) {
    rt().setObject(control, "Backdrop", backdrop);
    rt().redraw(control);
  });
  EXPECT_EQ(rt().windowPixel(window, 50, 50), 0x00000000u) << "the redraw before the open drew";
  rt().redraw(surface);
  EXPECT_EQ(rt().windowPixel(window, 50, 50), kBackdrop);
}

// A picture first used on a surface before it opens shows there once the
// surface can make bitmaps, and its cache entry goes with its last sprite.
TEST_F(SurfaceFaults, PicturesUsedBeforeTheOpenShowAfterIt) {
  struct Case {
    const char* what;
    int sprites;      // NewSprite calls before the open, all with the picture
    bool imageTwice;  // the first sprite is given the picture again before the open
  };
  const Case cases[] = {{"one sprite", 1, false}, {"two sprites", 2, false}, {"the image set twice", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HostObject pic = solidPicture(8, 8, kRed);
    const int picLocks = rt().lockCount(pic);
    std::vector<HostObject> sprites;
    auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96, [&](HostObject control) {
      for (int i = 0; i < c.sprites; ++i)
        sprites.push_back(hold(rt().callObject(control, "NewSprite", {ref(pic), 10 + 20 * i, 10})));
      if (c.imageTwice) rt().setObject(sprites[0], "Image", pic);
    });
    // One made after the open shares the entry.
    sprites.push_back(hold(rt().callObject(surface, "NewSprite", {ref(pic), 90, 10})));
    rt().call(surface, "Update");
    for (size_t i = 0; i + 1 < sprites.size(); ++i)
      EXPECT_EQ(rt().windowPixel(window, 12 + 20 * int(i), 12), kRed) << "sprite " << i << " made before the open";
    EXPECT_EQ(rt().windowPixel(window, 92, 12), kRed) << "the sprite made after the open";
    for (HostObject s : sprites) rt().call(s, "Close");
    EXPECT_EQ(rt().lockCount(pic), picLocks) << "the cache kept the picture";
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, 12, 12), 0x00000000u) << "a closed sprite stayed on screen";
    rt().closeWindow(window);
  }
}

// A bitmap GDI refuses during the first build leaves a buffer without pixels:
// it counts as missing, and the next frame builds again, from Update or in
// Run's loop.
TEST_F(SurfaceFaults, ABufferGdiRefusedIsBuiltAgainByTheNextFrame) {
  KV_NEEDS_DEVICE();
  struct Case {
    int refused;  // bitmap creations refused from the first build's start
    bool inRun;
  };
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {1, true}, {3, true}};
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  const HostObject pic = solidPicture(8, 8, kRed);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.refused << " refused" << (c.inRun ? ", in Run" : ""));
    auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96, handlesNextFrame);
    rt().setObject(surface, "Backdrop", backdrop);
    hold(rt().callObject(surface, "NewSprite", {ref(pic), 10, 10}));
    kvFailBitmapCreations(c.refused);
    if (c.inRun) {
      int frames = 0;
      rt().onNextFrame(surface, [&](HostObject control) {
        if (++frames == 2) rt().call(control, "Stop");
      });
      rt().call(surface, "Run");
      rt().onNextFrame(surface, nullptr);
    } else {
      rt().call(surface, "Update");
      rt().call(surface, "Update");
    }
    kvFailBitmapCreations(0);
    EXPECT_EQ(rt().windowPixel(window, 50, 50), kBackdrop) << "the background never showed";
    EXPECT_EQ(rt().windowPixel(window, 12, 12), kRed) << "the sprite never showed";
    rt().closeWindow(window);
  }
}

// A Depth no bitmap can be made at maps up to 8, as 1 to 7 do, and reads
// back as 8; the surface draws, and its sprites have masks.
TEST_F(SurfaceFaults, DepthsBelowOneMapToEightAndDraw) {
  const HostObject ring = drawnPicture(8, 8, [&](HostObject g) {
    rt().setForeColor(g, kRed);
    rt().fillRect(g, 0, 0, 8, 2);  // the top two rows opaque, the rest white
  });
  for (int32_t written : {0, -5, INT32_MIN}) {
    SCOPED_TRACE(::testing::Message() << "Depth " << written);
    auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96, [&](HostObject control) {
      rt().onCollision(control, [](HostObject, HostObject, HostObject) {});
    });
    rt().set(surface, "Depth", 16);
    rt().set(surface, "Depth", written);
    EXPECT_EQ(rt().get(surface, "Depth"), 8);
    int collisions = 0;
    rt().onCollision(surface, [&](HostObject, HostObject, HostObject) { ++collisions; });
    HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(ring), 10, 10}));
    HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(ring), 10, 14}));  // only white over a's red
    rt().set(a, "Group", 1);
    rt().set(b, "Group", 2);
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, 12, 10), kRed) << "nothing drawn";
    EXPECT_EQ(rt().windowPixel(window, 12, 13), 0x00000000u) << "a white part was drawn";
    EXPECT_EQ(collisions, 0) << "sprites without masks collide as boxes";
    rt().set(b, "Y", 11);
    rt().call(surface, "Update");
    EXPECT_EQ(collisions, 1);
    rt().closeWindow(window);
  }
}

// NewSprite after a sprite of the top priority: the new sprite stands at
// the top too, after it, and draws over it.
TEST_F(SurfaceFaults, NewSpriteAfterTheTopPriorityStaysOnTop) {
  auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96);
  const HostObject red = solidPicture(16, 16, kRed);
  const HostObject blue = solidPicture(16, 16, kBlue);
  struct Case {
    int32_t last;      // Priority of the last attached sprite
    int32_t expected;  // Priority of the sprite NewSprite makes after it
  };
  const Case cases[] = {{7, 8}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "after Priority " << c.last);
    HostObject under = hold(rt().callObject(surface, "NewSprite", {ref(red), 10, 10}));
    rt().set(under, "Priority", c.last);
    HostObject over = hold(rt().callObject(surface, "NewSprite", {ref(blue), 14, 14}));
    EXPECT_EQ(rt().get(over, "Priority"), c.expected);
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, 20, 20), kBlue) << "the new sprite is not on top";
    rt().call(over, "Close");
    rt().call(under, "Close");
  }
}

// A sprite attached to another surface leaves the first one: its pixels
// there are erased, and the sprites it covered show whole again.
TEST_F(SurfaceFaults, ASpriteAttachedElsewhereIsErasedFromTheFirstSurface) {
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  const HostObject red = solidPicture(16, 16, kRed);
  const HostObject blue = solidPicture(16, 16, kBlue);
  HostObject window = this->window(300, 100);
  HostObject first = hold(rt().addControl(window, "SpriteSurface", 0, 0, 128, 96));
  HostObject second = hold(rt().addControl(window, "SpriteSurface", 150, 0, 128, 96));
  for (HostObject s : {first, second}) rt().setObject(s, "Backdrop", backdrop);
  HostObject under = hold(rt().callObject(first, "NewSprite", {ref(blue), 20, 20}));
  HostObject moving = hold(rt().callObject(first, "NewSprite", {ref(red), 28, 28}));
  (void)under;
  rt().call(first, "Update");
  rt().call(second, "Update");
  ASSERT_EQ(rt().windowPixel(window, 40, 40), kRed);
  rt().call(second, "Attach", {ref(moving)});
  rt().call(first, "Update");
  rt().call(second, "Update");
  EXPECT_EQ(rt().windowPixel(window, 40, 40), kBackdrop) << "the sprite stayed on the first surface";
  EXPECT_EQ(rt().windowPixel(window, 30, 30), kBlue) << "the sprite it covered was not drawn again";
  EXPECT_EQ(rt().windowPixel(window, 150 + 30, 30), kRed) << "the sprite is not on the second surface";
}

// Cached sprite bitmaps keep the depth they were made at: after Depth
// changes they are copied, through their masks, into buffers of another
// depth, opaque pixels as they are and transparent ones leaving the
// background.
TEST_F(SurfaceFaults, CachedBitmapsDrawThroughTheirMasksAfterADepthChange) {
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  const HostObject cross = drawnPicture(12, 12, [&](HostObject g) {
    rt().setForeColor(g, kRed);
    rt().fillRect(g, 0, 5, 12, 2);
    rt().fillRect(g, 5, 0, 2, 12);
  });
  const std::pair<int32_t, int32_t> cases[] = {{32, 16}, {32, 8}, {16, 8}, {16, 32}, {8, 32}, {8, 16}};
  for (auto [cachedAt, drawnAt] : cases) {
    SCOPED_TRACE(::testing::Message() << "cached at " << cachedAt << ", drawn at " << drawnAt);
    auto [window, surface] = surfaceWindow(200, 100, 0, 0, 128, 96);
    rt().setObject(surface, "Backdrop", backdrop);
    rt().set(surface, "Depth", cachedAt);
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(cross), 10, 10}));
    rt().call(surface, "Update");
    rt().set(surface, "Depth", drawnAt);
    rt().call(surface, "Update");
    const host::Color background = rt().windowPixel(window, 100, 80);
    EXPECT_EQ(rt().windowPixel(window, 10 + 5, 10 + 1), kRed) << "an opaque pixel";
    EXPECT_EQ(rt().windowPixel(window, 10 + 1, 10 + 5), kRed) << "an opaque pixel";
    EXPECT_EQ(rt().windowPixel(window, 10 + 1, 10 + 1), background) << "a transparent pixel";
    EXPECT_EQ(rt().windowPixel(window, 10 + 10, 10 + 10), background) << "a transparent pixel";
    rt().set(s, "X", 40);  // erased and drawn again at the new depth's buffers
    rt().call(surface, "Update");
    EXPECT_EQ(rt().windowPixel(window, 10 + 5, 10 + 1), background) << "not erased";
    EXPECT_EQ(rt().windowPixel(window, 40 + 5, 10 + 1), kRed);
    EXPECT_EQ(rt().windowPixel(window, 40 + 1, 10 + 1), background);
    rt().closeWindow(window);
  }
}

}  // namespace
