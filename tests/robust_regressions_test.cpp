// Faults that the random tester found, each as the smallest application
// that shows it, driven through the host.
#include <gtest/gtest.h>

#include "platform/device.h"
#include "support/fixture.h"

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
  auto [window, surface] = surfaceWindow(400, 100, 0, 0, 32767, 64);
  rt().set(surface, "Depth", 32);
  rt().call(surface, "Update");
  const HostObject dot = solidPicture(1, 1, 0x00336699);
  const HostObject stripe = solidPicture(3, 1, 0x00993366);
  for (HostObject backdrop : {dot, stripe}) {
    kvResetGdiCounters();
    rt().setObject(surface, "Backdrop", backdrop);
    EXPECT_LT(kvBlitCount(), 20000u) << "copies for one rebuild with a " << rt().pictureWidth(backdrop) << " x 1 backdrop";
    rt().call(surface, "Update");
    for (int32_t x : {0, 37, 255, 399}) {
      EXPECT_EQ(rt().windowPixel(window, x, 10), rt().picturePixel(backdrop, 0, 0)) << "at x " << x;
    }
  }
}

}  // namespace
