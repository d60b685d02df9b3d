// Sprites where 16-bit coordinates wrap: overlaps across world x or y =
// 32768 (and its multiples), collisions of sprites 65,536 pixels apart.
#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "support/fixture.h"

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

constexpr host::Color kBackdrop = 0x00336699;
constexpr host::Color kLow = 0x00FF0000;
constexpr host::Color kHigh = 0x000000FF;

class SeamFaults : public kvtest::Fixture {
 protected:
  struct Placed {
    int32_t x, y;
    host::Color colour;
  };
  // Checks every third pixel of the window against sprites of 20 x 20 over
  // the backdrop, later ones on top, at the scroll given.
  int wrongPixels(HostObject window, int32_t scrollX, int32_t scrollY, const std::vector<Placed>& sprites) {
    int wrong = 0;
    for (int32_t y = 0; y < 192; y += 3) {
      for (int32_t x = 0; x < 256; x += 3) {
        host::Color want = kBackdrop;
        for (const Placed& p : sprites) {
          const int64_t dx = int32_t(uint32_t(scrollX) + uint32_t(x) - uint32_t(p.x));
          const int64_t dy = int32_t(uint32_t(scrollY) + uint32_t(y) - uint32_t(p.y));
          if (dx >= 0 && dx < 20 && dy >= 0 && dy < 20) want = p.colour;
        }
        const host::Color got = rt().windowPixel(window, x, y);
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got << " where " << want << " belongs";
      }
    }
    return wrong;
  }
};

// Two overlapping sprites straddling a multiple of 32768 (or the end of the
// world): moving either one away leaves no hole in the other.
TEST_F(SeamFaults, OverlappingSpritesAcrossASeamLeaveNoHoles) {
  struct Case {
    const char* seam;
    int32_t scrollX, scrollY;
    int32_t x, y;  // the lower sprite; the higher one lies 6 pixels right and down
  };
  const Case cases[] = {
      {"x = 32768", 32700, 0, 32760, 50},
      {"y = 32768", 0, 32700, 50, 32760},
      {"both", 32700, 32700, 32760, 32760},
      {"x = -32768", -32800, 0, -32776, 60},
      {"x = 98304", 98200, -20, 98300, 30},
      {"the world's end", INT32_MAX - 100, INT32_MIN + 5, INT32_MAX - 10, INT32_MIN + 50},
  };
  const HostObject backdrop = solidPicture(32, 32, kBackdrop);
  const HostObject low = solidPicture(20, 20, kLow);
  const HostObject high = solidPicture(20, 20, kHigh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seam);
    auto [window, surface] = surfaceWindow(256, 192);
    rt().setObject(surface, "Backdrop", backdrop);
    rt().set(surface, "ScrollX", c.scrollX);
    rt().set(surface, "ScrollY", c.scrollY);
    Placed l{c.x, c.y, kLow}, h{wrap(int64_t(c.x) + 6), wrap(int64_t(c.y) + 6), kHigh};
    HostObject ls = hold(rt().callObject(surface, "NewSprite", {ref(low), l.x, l.y}));
    HostObject hs = hold(rt().callObject(surface, "NewSprite", {ref(high), h.x, h.y}));
    rt().call(surface, "Update");
    EXPECT_EQ(wrongPixels(window, c.scrollX, c.scrollY, {l, h}), 0) << "first frame";
    // One sprite moved by delta along one axis, then the frame checked.
    const auto move = [&](HostObject sprite, const char* axis, int32_t& at, int32_t delta, const char* what) {
      at = wrap(int64_t(at) + delta);
      rt().set(sprite, axis, at);
      rt().call(surface, "Update");
      EXPECT_EQ(wrongPixels(window, c.scrollX, c.scrollY, {l, h}), 0) << what;
    };
    move(ls, "Y", l.y, 60, "the lower one moved away from under the higher one");
    move(ls, "Y", l.y, -60, "the lower one moved back under it");
    move(hs, "X", h.x, 60, "the higher one moved away from over the lower one");
    rt().call(hs, "Close");  // closed: the lower one shows whole
    rt().call(surface, "Update");
    EXPECT_EQ(wrongPixels(window, c.scrollX, c.scrollY, {l}), 0) << "the higher one closed";
    rt().closeWindow(window);
  }
}

// Collisions are found from the sprites' places relative to each other in
// full width: none for sprites a multiple of 65,536 pixels apart, and pairs
// that touch across a seam collide, in the pass's order.
TEST_F(SeamFaults, CollisionsComparePositionsInFullWidth) {
  struct Case {
    const char* what;
    int32_t ax, ay, bx, by;  // two 10 x 10 sprites
    bool collide;
  };
  const Case cases[] = {
      {"65536 apart in x", 10, 10, 65546, 10, false},
      {"65536 apart in y", 10, 10, 12, 65546, false},
      {"65536 apart in both", 10, 10, 65542, 65542, false},
      {"-65536 apart", 10, 10, 10 - 65536, 14, false},
      {"131072 apart, near a seam", 32760, 0, 32760 + 131072, 4, false},
      {"overlapping", 10, 10, 15, 15, true},
      {"touching only", 0, 0, 10, 0, false},
      {"across x = 32768", 32760, 0, 32766, 3, true},
      {"across y = 32768", 0, 32762, 5, 32768, true},
      {"across x = -32768", -32772, 0, -32766, 2, true},
      {"across the world's end", INT32_MAX - 5, 0, INT32_MIN + 2, 0, true},
  };
  const HostObject square = solidPicture(10, 10, kLow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [window, surface] = surfaceWindow(256, 192, 0, 0, 256, 192, [&](HostObject control) {
      rt().onCollision(control, [](HostObject, HostObject, HostObject) {});
    });
    std::vector<std::pair<HostObject, HostObject>> events;
    rt().onCollision(surface, [&](HostObject, HostObject s1, HostObject s2) { events.push_back({s1, s2}); });
    HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(square), c.ax, c.ay}));
    HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(square), c.bx, c.by}));
    rt().set(a, "Group", 1);
    rt().set(b, "Group", 2);
    rt().call(surface, "Update");
    ASSERT_EQ(events.size(), c.collide ? 1u : 0u);
    if (c.collide) {
      EXPECT_EQ(events[0].first, b) << "s1 is the later member";
      EXPECT_EQ(events[0].second, a);
    }
    // A third sprite over both, near them: the events keep the pass's order.
    HostObject third = hold(rt().callObject(surface, "NewSprite", {ref(square), c.ax, c.ay}));
    rt().set(third, "Group", 3);
    events.clear();
    rt().call(surface, "Update");
    // (The third lies where a lies: it meets b exactly when a does.)
    using Pairs = std::vector<std::pair<HostObject, HostObject>>;
    const Pairs order = c.collide ? Pairs{{third, b}, {third, a}, {b, a}} : Pairs{{third, a}};
    EXPECT_EQ(events, order);
    rt().closeWindow(window);
  }
}

}  // namespace
