// The SpriteSurface control: its defaults, accessors, designer paint,
// NewSprite and Attach, and what its close gives back.
#include <gtest/gtest.h>

#include <utility>

#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

// Object arguments travel in the same integer list as coordinates, so a handle is passed as its
// address. A plain 0 in that place means no object. Nothing is locked here, so the caller must
// keep the object alive during the call.
intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

class SurfaceControl : public kvtest::Fixture {};

TEST_F(SurfaceControl, ConstructorValues) {
  auto [window, surface] = surfaceWindow();
  EXPECT_EQ(rt().get(surface, "Depth"), 8);
  EXPECT_EQ(rt().get(surface, "ClickToStop"), 1);
  EXPECT_EQ(rt().get(surface, "ClickToClose"), 1);
  EXPECT_EQ(rt().get(surface, "FrameSpeed"), 0);
  EXPECT_EQ(rt().get(surface, "ScrollX"), 0);
  EXPECT_EQ(rt().get(surface, "ScrollY"), 0);
  EXPECT_EQ(rt().getObject(surface, "Backdrop"), nullptr);
  // ClickToStop and ClickToClose are one field.
  rt().set(surface, "ClickToClose", 0);
  EXPECT_EQ(rt().get(surface, "ClickToStop"), 0);
}

TEST_F(SurfaceControl, DepthMapping) {
  auto [window, surface] = surfaceWindow();
  // The pairs sit on both sides of each step: everything up to 8, negatives included, is stored as
  // 8, 9 to 16 as 16, and anything above as 32.
  const std::pair<int, int> cases[] = {{-5, 8}, {0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {1000, 32}};
  for (auto [written, stored] : cases) {
    rt().set(surface, "Depth", written);
    EXPECT_EQ(rt().get(surface, "Depth"), stored) << "written " << written;
  }
}

TEST_F(SurfaceControl, UnchangedDepthDoesNotRebuild) {
  int tiles = 0;
  // The tile handler goes in through the callback, so that it is already counting when the first
  // Update paints.
  auto [window, surface] = surfaceWindow(128, 128, [&](HostObject control) {
    rt().onPaintTile(control, [&](HostObject, HostObject, int32_t, int32_t) { ++tiles; });
  });
  rt().call(surface, "Update");  // builds the buffers: one full paint
  ASSERT_GT(tiles, 0);
  const int fullPaint = tiles;
  tiles = 0;
  rt().set(surface, "Depth", 5);  // maps to 8, the depth it has
  EXPECT_EQ(tiles, 0);
  rt().set(surface, "Depth", 16);
  // The setter itself repaints, with no Update in between. Comparing with the first full paint
  // catches a partial repaint as well as a doubled one.
  EXPECT_EQ(tiles, fullPaint);
}

TEST_F(SurfaceControl, BoundsGetters) {
  auto [window, surface] = surfaceWindow(400, 300, 20, 10, 200, 100);
  EXPECT_EQ(rt().get(surface, "SurfaceLeft"), 20);
  EXPECT_EQ(rt().get(surface, "SurfaceTop"), 10);
  EXPECT_EQ(rt().get(surface, "SurfaceWidth"), 200);
  EXPECT_EQ(rt().get(surface, "SurfaceHeight"), 100);
}

TEST_F(SurfaceControl, BoundsSetters) {
  auto [window, surface] = surfaceWindow(400, 300, 20, 10, 200, 100);
  rt().resetServiceCalls();
  // Six writes of sizes below 1 must be dropped before they reach the host, so the count stays 0.
  for (const char* name : {"SurfaceWidth", "SurfaceHeight"})
    for (int v : {0, -1, INT32_MIN}) rt().set(surface, name, v);
  EXPECT_EQ(rt().serviceCalls("ctlPosSetter"), 0);
  // Unlike sizes, positions may be negative, and 1 is the smallest size that is accepted. Each of
  // the four writes costs one host call.
  rt().set(surface, "SurfaceLeft", -30);
  rt().set(surface, "SurfaceTop", -4);
  rt().set(surface, "SurfaceWidth", 150);
  rt().set(surface, "SurfaceHeight", 1);
  EXPECT_EQ(rt().serviceCalls("ctlPosSetter"), 4);
  const ControlBounds b = rt().bounds(surface);
  EXPECT_EQ(b.left, -30);
  EXPECT_EQ(b.top, -4);
  // The host keeps edges, not sizes: left -30 with width 150 puts the right edge at 120.
  EXPECT_EQ(b.right - b.left, 150);
  EXPECT_EQ(b.bottom - b.top, 1);
}

class Designer : public kvtest::Fixture {
 protected:
  // With runtime off the host plays the designer, so the control takes its designer paint path.
  void configure(host::Settings& s) override { s.runtime = false; }
};

TEST_F(Designer, PaintsOneBlackRectangle) {
  HostObject w = window(300, 200);
  HostObject g = hold(rt().graphicsOf(w));
  // The window is made white first, so that black painted outside the control's bounds would show.
  rt().setForeColor(g, 0xFFFFFF);
  rt().fillRect(g, 0, 0, 300, 200);
  HostObject surface = hold(rt().addControl(w, "SpriteSurface", 20, 10, 100, 50));
  rt().resetServiceCalls();
  rt().redraw(surface);
  EXPECT_EQ(rt().serviceCalls("KOVALoadObjectMethod"), 1);
  EXPECT_EQ(rt().serviceCalls("KOVASetPropValueInt"), 1);
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 300; x += 3) {
      // The right and bottom edges are exclusive: the control covers x 20 to 119 and y 10 to 59.
      // Steps of 3 land exactly on 120 and 60, the first pixels outside, so a rectangle one pixel
      // too large fails.
      const bool inside = x >= 20 && x < 120 && y >= 10 && y < 60;
      ASSERT_EQ(rt().windowPixel(w, x, y), inside ? 0x000000u : 0xFFFFFFu) << x << "," << y;
    }
  // Nothing of the sprite machinery runs in the designer.
  rt().call(surface, "Update");
  EXPECT_EQ(rt().windowPixel(w, 21, 11), 0x000000u);
}

// A new sprite goes one above the highest priority on the surface, or gets 0 when it is the first.
// Raising the first to 7 therefore gives the next two 8 and 9.
TEST_F(SurfaceControl, NewSpritePriorities) {
  auto [window, surface] = surfaceWindow();
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(pic), 5, 6}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rt().get(a, "Priority"), 0);
  EXPECT_EQ(rt().get(a, "X"), 5);
  EXPECT_EQ(rt().get(a, "Y"), 6);
  EXPECT_EQ(rt().getObject(a, "Image"), pic);
  rt().set(a, "Priority", 7);
  HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  EXPECT_EQ(rt().get(b, "Priority"), 8);
  // The caller's lock and the surface's.
  EXPECT_EQ(rt().lockCount(b), 2);
  // A missing picture is no error: the sprite is still created and ranked, with an empty Image.
  HostObject c = hold(rt().callObject(surface, "NewSprite", {0, 0, 0}));
  EXPECT_EQ(rt().get(c, "Priority"), 9);
  EXPECT_EQ(rt().getObject(c, "Image"), nullptr);
}

TEST_F(SurfaceControl, AttachNilAndScrollZeroDoNothing) {
  int tiles = 0;
  auto [window, surface] = surfaceWindow(256, 192, [&](HostObject control) {
    rt().onPaintTile(control, [&](HostObject, HostObject, int32_t, int32_t) { ++tiles; });
  });
  // The first Update builds and paints the buffers, so that tiles or blits counted later can come
  // only from the two calls under test.
  rt().call(surface, "Update");
  rt().resetServiceCalls();
  tiles = 0;
  kvWatchBitmap(rt().windowBitmap(window));
  rt().call(surface, "Attach", {0});
  rt().call(surface, "Scroll", {0, 0});
  EXPECT_EQ(kvWatchedBlitCount(), 0);
  EXPECT_EQ(tiles, 0);
  EXPECT_EQ(rt().serviceCalls("KOVALockObject"), 0);
  EXPECT_EQ(rt().get(surface, "ScrollX"), 0);
  // The watch is not tied to the fixture and has to be ended by hand. The checks above are
  // EXPECTs, so a failed one still reaches this line.
  kvWatchBitmap(nullptr);
}

class NoNewInstance : public kvtest::Fixture {
 protected:
  // The name must match the host's service name exactly, or nothing is withheld.
  void configure(host::Settings& s) override { s.withheld.insert("PluginNewInstance"); }
};

TEST_F(NoNewInstance, NewSpriteGivesNull) {
  auto [window, surface] = surfaceWindow();
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  // The count is compared across the failed call, because a lock taken on the picture for a sprite
  // that never came to exist would leak.
  const int locks = rt().lockCount(pic);
  EXPECT_EQ(rt().callObject(surface, "NewSprite", {ref(pic), 1, 2}), nullptr);
  EXPECT_EQ(rt().lockCount(pic), locks);
}

TEST_F(SurfaceControl, CloseGivesEverythingBack) {
  KV_NEEDS_DEVICE();
  // The bitmaps and DCs that are not the host's pictures' and windows'.
  const auto plugins = [this] {
    return std::make_pair(kvLiveGdiObjects() - rt().ownedGdiObjects(), kvLiveDCs() - rt().ownedDCs());
  };
  const auto before = plugins();
  auto [window, surface] = surfaceWindow();
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  HostObject other = solidPicture(8, 8, 0x00FF00);
  HostObject backdrop = solidPicture(16, 16, 0x0000FF);
  rt().setObject(surface, "Backdrop", backdrop);
  HostObject sprites[3];
  for (int i = 0; i < 3; ++i) {
    // Sprites 0 and 2 share one picture, so closing has to give back a lock for each of them, not
    // one for each picture.
    sprites[i] = hold(rt().callObject(surface, "NewSprite", {ref(i == 1 ? other : pic), 10 * i, 10}));
    rt().set(sprites[i], "Group", i + 1);
  }
  rt().call(surface, "Update");
  const int gdiBefore = kvLiveGdiObjects();
  EXPECT_GT(gdiBefore, 0);
  // Without this check the comparison after the close would also pass for a surface that never
  // allocated anything.
  EXPECT_GT(plugins().first, before.first) << "the surface made no bitmap of its own";
  rt().removeControl(surface);
  EXPECT_EQ(plugins(), before) << "bitmaps or DCs of the closed surface are still alive";
  for (HostObject s : sprites) {
    // The test still holds the sprites, so they outlive the surface. Their pictures are let go by
    // the close, not by the sprites' own end.
    EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
    EXPECT_EQ(rt().lockCount(s), 1);  // only the test's own lock is left
  }
  EXPECT_EQ(rt().lockCount(pic), 1);
  EXPECT_EQ(rt().lockCount(other), 1);
  EXPECT_EQ(rt().lockCount(backdrop), 1);
  EXPECT_EQ(rt().getObject(surface, "Backdrop"), nullptr);
  // The sprites live on without a surface: ScreenX is X again.
  rt().set(sprites[2], "X", 99);
  EXPECT_EQ(rt().get(sprites[2], "ScreenX"), 99);
}

TEST_F(SurfaceControl, NoCollisionsWithoutAHandlerAtOpenTime) {
  auto [window, surface] = surfaceWindow();
  int collisions = 0;
  HostObject pic = solidPicture(16, 16, 0xFF0000);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(pic), 4, 4}));
  // The sprites overlap by 12 by 12 pixels and are in different groups, so the late handler, not a
  // lack of contact, is what keeps the count at 0.
  rt().set(a, "Group", 1);
  rt().set(b, "Group", 2);
  // Installed after the control opened: too late for this surface, and the
  // host says so.
  rt().onCollision(surface, [&](HostObject, HostObject, HostObject) { ++collisions; });
  ASSERT_EQ(rt().hostErrors().size(), 1u);
  EXPECT_NE(rt().hostErrors()[0].find("a Collision handler was installed on the SpriteSurface control"),
            std::string::npos)
      << rt().hostErrors()[0];
  rt().clearHostErrors();
  for (int i = 0; i < 3; ++i) rt().call(surface, "Update");
  EXPECT_EQ(collisions, 0);
}

// Giving the surface its own backdrop again, when the surface's lock is the
// only one, must not release the picture on the way.
TEST_F(SurfaceControl, SameBackdropAgainWithTheOnlyLock) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject p = rt().newPicture(16, 16, 32);
  rt().fillPicture(p, 0x3366CC);
  rt().setObject(surface, "Backdrop", p);
  // The picture was not passed to hold, so the test gives up its lock by hand and the surface's is
  // the last.
  rt().unlock(p);
  ASSERT_EQ(rt().lockCount(p), 1);
  rt().call(surface, "Update");  // buffers exist: the setter rebuilds from the picture
  // Locking the new value before unlocking the old takes the count from 1 to 2 and back. The other
  // order would pass through 0 and free the picture being assigned.
  rt().setObject(surface, "Backdrop", p);
  ASSERT_TRUE(rt().isLive(p));
  EXPECT_EQ(rt().lockCount(p), 1);
  rt().call(surface, "Update");
  EXPECT_EQ(rt().windowPixel(window, 5, 5), 0x3366CCu);
  rt().setObject(surface, "Backdrop", nullptr);
  // Clearing the property drops the last lock, which shows that the repeated assignment left no
  // extra one behind.
  EXPECT_FALSE(rt().isLive(p));
}

}  // namespace
