// Faults that the random tester found, each as the smallest application
// that shows it, driven through the host.
#include <gtest/gtest.h>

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

}  // namespace
