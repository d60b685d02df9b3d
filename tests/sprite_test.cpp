// The Sprite class through the host: initial values, screen coordinates,
// and the locks on its picture.
#include <gtest/gtest.h>

#include <limits.h>

#include "support/fixture.h"

namespace {

class SpriteTest : public kvtest::Fixture {
 protected:
  intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }
};

TEST_F(SpriteTest, NewSpriteReadsItsInitialValues) {
  HostObject s = hold(rt().newObject("Sprite"));
  ASSERT_NE(s, nullptr);
  for (const char* name : {"X", "Y", "Priority", "Group", "ScreenX", "ScreenY"})
    EXPECT_EQ(rt().get(s, name), 0) << name;
  EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
}

TEST_F(SpriteTest, UnattachedScreenCoordinatesAreWorldCoordinates) {
  HostObject s = hold(rt().newObject("Sprite"));
  rt().set(s, "X", 77);
  rt().set(s, "Y", -5);
  EXPECT_EQ(rt().get(s, "ScreenX"), 77);
  EXPECT_EQ(rt().get(s, "ScreenY"), -5);
  rt().set(s, "ScreenX", 12);
  rt().set(s, "ScreenY", INT32_MIN);
  EXPECT_EQ(rt().get(s, "X"), 12);
  EXPECT_EQ(rt().get(s, "Y"), INT32_MIN);
}

TEST_F(SpriteTest, AttachedScreenCoordinatesFollowTheScroll) {
  auto [window, surface] = surfaceWindow();
  HostObject s = hold(rt().newObject("Sprite"));
  rt().call(surface, "Attach", {ref(s)});
  rt().set(surface, "ScrollX", 100);
  rt().set(surface, "ScrollY", -20);
  rt().set(s, "X", 150);
  rt().set(s, "Y", 0);
  EXPECT_EQ(rt().get(s, "ScreenX"), 50);
  EXPECT_EQ(rt().get(s, "ScreenY"), 20);
  rt().set(s, "ScreenX", 10);
  EXPECT_EQ(rt().get(s, "X"), 110);
  // Plain 32-bit arithmetic wraps at the ends of the range.
  rt().set(surface, "ScrollX", INT32_MIN);
  rt().set(s, "X", INT32_MAX);
  EXPECT_EQ(rt().get(s, "ScreenX"), -1);
  rt().set(s, "ScreenX", INT32_MAX);
  EXPECT_EQ(rt().get(s, "X"), -1);
}

TEST_F(SpriteTest, ImageLockAccounting) {
  HostObject s = hold(rt().newObject("Sprite"));
  HostObject a = solidPicture(4, 4, 0xFF0000);
  HostObject b = solidPicture(4, 4, 0x00FF00);
  const int base = rt().lockCount(a);
  rt().setObject(s, "Image", a);
  EXPECT_EQ(rt().getObject(s, "Image"), a);
  EXPECT_EQ(rt().lockCount(a), base + 1);
  rt().setObject(s, "Image", b);
  EXPECT_EQ(rt().lockCount(a), base);
  EXPECT_EQ(rt().lockCount(b), base + 1);
  rt().setObject(s, "Image", nullptr);
  EXPECT_EQ(rt().lockCount(b), base);
  EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
  rt().setObject(s, "Image", a);
  rt().call(s, "Close");
  EXPECT_EQ(rt().lockCount(a), base);
  EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
}

TEST_F(SpriteTest, CloseKeepsValuesAndIsHarmlessTwice) {
  HostObject s = hold(rt().newObject("Sprite"));
  rt().set(s, "X", 1);
  rt().set(s, "Y", 2);
  rt().set(s, "Priority", 3);
  rt().set(s, "Group", 4);
  const int locks = rt().lockCount(s);
  rt().call(s, "Close");
  rt().call(s, "Close");
  EXPECT_EQ(rt().lockCount(s), locks);
  EXPECT_EQ(rt().get(s, "X"), 1);
  EXPECT_EQ(rt().get(s, "Y"), 2);
  EXPECT_EQ(rt().get(s, "Priority"), 3);
  EXPECT_EQ(rt().get(s, "Group"), 4);
  EXPECT_EQ(rt().getObject(s, "Image"), nullptr);
  // Still usable: attach again and give it a picture.
  auto [window, surface] = surfaceWindow();
  HostObject p = solidPicture(8, 8, 0x0000FF);
  rt().call(surface, "Attach", {ref(s)});
  rt().setObject(s, "Image", p);
  EXPECT_EQ(rt().getObject(s, "Image"), p);
  rt().call(s, "Close");
}

// Giving a sprite the picture it already holds, when the sprite's lock is the
// only one left, must not release the picture on the way.
TEST_F(SpriteTest, SameImageAgainWithTheOnlyLock) {
  HostObject s = hold(rt().newObject("Sprite"));
  HostObject p = rt().newPicture(6, 6, 32);
  rt().fillPicture(p, 0x123456);
  rt().setObject(s, "Image", p);
  rt().unlock(p);  // the sprite's lock is now the only one
  ASSERT_EQ(rt().lockCount(p), 1);
  rt().setObject(s, "Image", p);
  ASSERT_TRUE(rt().isLive(p));
  EXPECT_EQ(rt().lockCount(p), 1);
  EXPECT_EQ(rt().picturePixel(p, 2, 2), 0x123456u);
  // The same on a surface, where the image cache holds the picture too.
  auto [window, surface] = surfaceWindow();
  rt().call(surface, "Attach", {ref(s)});
  rt().setObject(s, "Image", p);
  ASSERT_TRUE(rt().isLive(p));
  rt().call(s, "Close");
  EXPECT_FALSE(rt().isLive(p));  // the last lock went with Close
}

}  // namespace
