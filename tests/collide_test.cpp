// Collision events through the host: the order of the pairs, the group
// rules, the pixel test, what a handler may do in the middle of a pass
// (close sprites, close the surface, run a nested pass), and the locks.
#include <gtest/gtest.h>

#include <limits.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

constexpr host::Color kWhite = 0x00FFFFFF;  // transparent
constexpr host::Color kRed = 0x00FF0000;

class Collide : public kvtest::Fixture {
 protected:
  static intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

  // A surface that handles Collision and NextFrame from the moment it
  // opens. Every event is recorded; `onHit`, when set, runs after the
  // recording; `onFrame`, when set, runs at each frame.
  HostObject openSurface(int32_t width = 128, int32_t height = 128) {
    return surfaceWindow(width, height,
                         [this](HostObject surface) {
                           rt().onCollision(surface, [this](HostObject control, HostObject s1, HostObject s2) {
                             controls.push_back(control);
                             if (!log.empty()) log += ' ';
                             log += name(s1);
                             log += name(s2);
                             auto action = onHit;  // the action may replace onHit
                             if (action) action(s1, s2);
                           });
                           rt().onNextFrame(surface, [this](HostObject control) {
                             auto action = onFrame;
                             if (action) action(control);
                           });
                         })
        .surface;
  }
  std::function<void(HostObject control)> onFrame;

  // A sprite made by NewSprite, held, with its group set and a name for the log.
  HostObject sprite(HostObject surface, HostObject picture, int32_t x, int32_t y, int32_t group,
                    const std::string& label) {
    HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(picture), x, y}));
    rt().set(s, "Group", group);
    names[s] = label;
    return s;
  }

  std::string name(HostObject s) {
    auto it = names.find(s);
    return it == names.end() ? "?" : it->second;
  }

  // Runs one Update and answers the pairs it raised, as "s1s2 s1s2 ...".
  std::string update(HostObject surface) {
    log.clear();
    controls.clear();
    rt().call(surface, "Update");
    return log;
  }

  std::map<HostObject, std::string> names;
  std::string log;
  std::vector<HostObject> controls;
  std::function<void(HostObject s1, HostObject s2)> onHit;
};

TEST_F(Collide, LaterMemberComesFirstInEveryPair) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  sprite(surface, pic, 0, 0, 1, "A");
  sprite(surface, pic, 4, 4, 2, "B");
  sprite(surface, pic, 8, 8, 3, "C");
  EXPECT_EQ(update(surface), "CB CA BA");
  ASSERT_EQ(controls.size(), 3u);
  for (HostObject control : controls) EXPECT_EQ(control, surface);
  // Each pass raises every colliding pair once more.
  EXPECT_EQ(update(surface), "CB CA BA");
}

TEST_F(Collide, GroupRules) {
  struct Case {
    int32_t a, b;
    bool collide;
  };
  const Case cases[] = {
      {3, 3, false},
      {-1, -1, true},
      {3, -3, true},
      {-3, 3, true},
      {1, 2, true},
      {0, 3, false},
      {3, 0, false},
      {0, 0, false},
      {INT32_MIN, INT32_MIN, true},
      {INT32_MAX, INT32_MAX, false},
  };
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject a = sprite(surface, pic, 0, 0, 0, "A");
  HostObject b = sprite(surface, pic, 8, 0, 0, "B");
  for (const Case& c : cases) {
    rt().set(a, "Group", c.a);
    rt().set(b, "Group", c.b);
    const std::string seen = update(surface);
    EXPECT_EQ(!seen.empty(), c.collide) << "groups " << c.a << " and " << c.b << " raised \"" << seen << "\"";
  }
}

TEST_F(Collide, GroupZeroSpriteJoinsLastWhenGrouped) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject a = sprite(surface, pic, 0, 0, 0, "A");
  sprite(surface, pic, 2, 2, 1, "B");
  sprite(surface, pic, 4, 4, 2, "C");
  EXPECT_EQ(update(surface), "CB");
  EXPECT_EQ(rt().lockCount(a), 2);  // the test's and the surface's: no membership
  // Attached first, but a member only now: it stands last and comes first.
  rt().set(a, "Group", 5);
  EXPECT_EQ(rt().lockCount(a), 3);
  EXPECT_EQ(update(surface), "AC AB CB");
  // From one group to another keeps its place among the members.
  rt().set(a, "Group", 6);
  EXPECT_EQ(update(surface), "AC AB CB");
  rt().set(a, "Group", 0);
  EXPECT_EQ(update(surface), "CB");
}

// Opaque where `inside` says so, white elsewhere.
using Mask = std::function<bool(int32_t x, int32_t y)>;

TEST_F(Collide, OnlySharedOpaquePixelsCollide) {
  const Mask solid = [](int32_t, int32_t) { return true; };
  auto only = [](int32_t px, int32_t py) { return Mask([=](int32_t x, int32_t y) { return x == px && y == py; }); };
  const Mask leftHalf = [](int32_t x, int32_t) { return x < 10; };
  const Mask rightQuarter = [](int32_t x, int32_t) { return x >= 15; };
  const Mask leftQuarter = [](int32_t x, int32_t) { return x < 5; };
  struct Case {
    const char* what;
    int32_t aSize;
    Mask a;
    int32_t bSize;
    Mask b;
    int32_t bx, by;  // A stands at (0, 0)
    bool collide;
  };
  const Case cases[] = {
      {"boxes touching at the right edge", 10, solid, 10, solid, 10, 0, false},
      {"boxes touching at the bottom edge", 10, solid, 10, solid, 0, 10, false},
      {"one shared column", 10, solid, 10, solid, 9, 0, true},
      {"one shared row", 10, solid, 10, solid, 0, 9, true},
      {"shared column, same row opaque", 10, only(9, 3), 10, only(0, 3), 9, 0, true},
      {"shared column, different rows opaque", 10, only(9, 3), 10, only(0, 4), 9, 0, false},
      {"shared column, rows meet through the offset", 10, only(9, 3), 10, only(0, 2), 9, 1, true},
      {"B to the left of A", 10, only(0, 3), 10, only(9, 3), -9, 0, true},
      {"B above A, one shared row", 10, only(4, 0), 10, only(4, 9), 0, -9, true},
      {"single shared corner pixel", 10, only(9, 9), 10, only(0, 0), 9, 9, true},
      {"A's overlap transparent", 20, leftHalf, 20, solid, 10, 0, false},
      {"A's overlap transparent, moved down", 20, leftHalf, 20, solid, 12, 5, false},
      {"A's opaque half reaches B", 20, leftHalf, 20, solid, 9, 0, true},
      {"B's overlap transparent", 20, solid, 20, leftQuarter, -15, 0, false},
      {"B's opaque quarter in the overlap", 20, solid, 20, rightQuarter, -15, 0, true},
      {"disjoint", 10, solid, 10, solid, 50, 50, false},
      // Positions compare in full width: 65545 is far from 9.
      {"65536 pixels on", 10, solid, 10, solid, 65536 + 9, 0, false},
  };
  for (int32_t depth : {8, 16, 32}) {
    HostObject surface = openSurface();
    rt().set(surface, "Depth", depth);
    for (const Case& c : cases) {
      HostObject pa = patternPicture(c.aSize, c.aSize, [&](int32_t x, int32_t y) { return c.a(x, y) ? kRed : kWhite; });
      HostObject pb =
          patternPicture(c.bSize, c.bSize, [&](int32_t x, int32_t y) { return c.b(x, y) ? 0x000000FFu : kWhite; });
      HostObject a = sprite(surface, pa, 0, 0, 1, "A");
      HostObject b = sprite(surface, pb, c.bx, c.by, 2, "B");
      EXPECT_EQ(update(surface), c.collide ? "BA" : "") << c.what << " at depth " << depth;
      rt().call(a, "Close");
      rt().call(b, "Close");
    }
  }
}

TEST_F(Collide, SumsDoNotWrapInSixteenBits) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(10, 10, kRed);
  sprite(surface, pic, 32750, 0, 1, "A");
  HostObject b = sprite(surface, pic, 32755, 0, 2, "B");
  EXPECT_EQ(update(surface), "BA");
  // B's right edge 32768 lies beyond the 16-bit range: the boxes still overlap.
  rt().set(b, "X", 32758);
  EXPECT_EQ(update(surface), "BA");
}

// What the handler does on the first event, (C, B) of three overlapping
// members A, B, C, and which pairs that pass and the next one raise.
TEST_F(Collide, WhatAHandlerDoesTakesEffect) {
  HostObject surface = openSurface();
  HostObject other = surfaceWindow(64, 64).surface;  // no Collision handler
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject picD = solidPicture(16, 16, 0x0000FF00);
  struct Case {
    const char* what;
    std::function<void(HostObject a, HostObject b, HostObject c)> action;
    const char* pass;
    const char* next;
    int32_t cx = 8, cy = 8;  // where C starts
  };
  const Case cases[] = {
      {"nothing", [](HostObject, HostObject, HostObject) {}, "CB CA BA", "CB CA BA"},
      {"closes s1", [&](HostObject, HostObject, HostObject c) { rt().call(c, "Close"); }, "CB BA", "BA"},
      {"clears s1's Image", [&](HostObject, HostObject, HostObject c) { rt().setObject(c, "Image", nullptr); }, "CB BA",
       "BA"},
      {"closes s2", [&](HostObject, HostObject b, HostObject) { rt().call(b, "Close"); }, "CB CA", "CA"},
      {"moves s1 away", [&](HostObject, HostObject, HostObject c) { rt().set(c, "X", 500); }, "CB BA", "BA"},
      // C starts clear of A and is moved onto it.
      {"moves s1 onto A",
       [&](HostObject, HostObject, HostObject c) {
         rt().set(c, "X", 0);
         rt().set(c, "Y", 0);
       },
       "CB CA BA", "CB CA BA", 18, 18},
      // s1's group was read before its turn; A's is read for every pair.
      {"sets s1's group to 0", [&](HostObject, HostObject, HostObject c) { rt().set(c, "Group", 0); }, "CB CA BA",
       "BA"},
      {"puts A into B's group", [&](HostObject a, HostObject, HostObject) { rt().set(a, "Group", 2); }, "CB CA",
       "CB CA"},
      {"gives s1 another picture", [&](HostObject, HostObject, HostObject c) { rt().setObject(c, "Image", picD); },
       "CB CA BA", "CB CA BA"},
      {"attaches s1 to another surface",
       [&](HostObject, HostObject, HostObject c) { rt().call(other, "Attach", {ref(c)}); }, "CB CA BA", "BA"},
      {"makes a new member D", [&](HostObject, HostObject, HostObject) { sprite(surface, pic, 6, 6, 4, "D"); },
       "CB CA BA", "DC DB DA CB CA BA"},
  };
  for (const Case& c : cases) {
    HostObject a = sprite(surface, pic, 0, 0, 1, "A");
    HostObject b = sprite(surface, pic, 4, 4, 2, "B");
    HostObject s = sprite(surface, pic, c.cx, c.cy, 3, "C");
    bool first = true;
    onHit = [&](HostObject, HostObject) {
      if (!first) return;
      first = false;
      c.action(a, b, s);
    };
    EXPECT_EQ(update(surface), c.pass) << "a handler that " << c.what;
    onHit = nullptr;
    EXPECT_EQ(update(surface), c.next) << "the pass after a handler that " << c.what;
    // Whatever the pass locked, it unlocked: closed, each keeps only the test's lock.
    for (HostObject o : {a, b, s}) {
      rt().call(o, "Close");
      EXPECT_EQ(rt().lockCount(o), 1) << name(o) << " after a handler that " << c.what;
    }
    for (const auto& [o, label] : names) {
      if (label == "D") rt().call(o, "Close");
    }
  }
}

// With many members, what a handler does to a sprite F far down the list:
// A, B and C, the last three members, overlap one another; the 66 others
// stand apart. F is the member at slot 5, or at slot 66 just below C, which
// the pass looks at before its first event. The handler acts on the events
// it names (1 = the first), and F's pairs come as every other pair does.
TEST_F(Collide, WhatAHandlerDoesToASpriteFarDownTheList) {
  HostObject surface = openSurface();
  HostObject other = surfaceWindow(64, 64).surface;  // no Collision handler
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject dot = solidPicture(4, 4, kRed);
  HostObject big = solidPicture(40, 40, kRed);
  const int32_t kMembers = 70;
  struct Start {
    HostObject picture;
    int32_t x, y;
  };
  const Start apart{pic, -1, -1};  // F in its slot's place among the others
  const Start overA{pic, 200, 200};
  struct Case {
    const char* what;
    int32_t slot;  // F's place among the members
    Start f;
    std::function<void(int event, HostObject a, HostObject f)> action;
    const char* pairs;
  };
  auto onA = [&](HostObject a, HostObject f) {
    rt().set(f, "X", rt().get(a, "X"));
    rt().set(f, "Y", rt().get(a, "Y"));
  };
  const Case cases[] = {
      {"does nothing", 5, apart, [](int, HostObject, HostObject) {}, "AB AC BC"},
      {"moves F onto A", 5, apart,
       [&](int e, HostObject a, HostObject f) {
         if (e == 1) onA(a, f);
       },
       "AB AC AF BC BF CF"},
      {"gives F, which had no picture, one over A",
       5,
       {nullptr, 200, 200},
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().setObject(f, "Image", pic);
       },
       "AB AC AF BC BF CF"},
      {"gives F, which had no picture, one over A",
       66,
       {nullptr, 200, 200},
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().setObject(f, "Image", pic);
       },
       "AB AC AF BC BF CF"},
      {"gives F, near A, a picture that reaches it",
       5,
       {dot, 180, 180},
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().setObject(f, "Image", big);
       },
       "AB AC AF BC BF CF"},
      {"takes F's picture away", 5, overA,
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().setObject(f, "Image", nullptr);
       },
       "AB AC BC"},
      {"closes F", 5, overA,
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().call(f, "Close");
       },
       "AB AC BC"},
      {"moves F away", 5, overA,
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().set(f, "X", 900);
       },
       "AB AC BC"},
      {"takes F's picture, then gives it back", 66, overA,
       [&](int e, HostObject, HostObject f) { rt().setObject(f, "Image", e == 1 ? nullptr : pic); },
       "AB AC AF BC BF CF"},
      {"moves F onto A", 66, apart,
       [&](int e, HostObject a, HostObject f) {
         if (e == 2) onA(a, f);
       },
       "AB AC AF BC BF CF"},
      {"attaches F to another surface, over A", 5, apart,
       [&](int e, HostObject a, HostObject f) {
         if (e != 1) return;
         rt().call(other, "Attach", {ref(f)});
         onA(a, f);
       },
       "AB AC AF BC BF CF"},
      {"puts F, over A, into A's group", 5, overA,
       [&](int e, HostObject, HostObject f) {
         if (e == 1) rt().set(f, "Group", 1);
       },
       "AB AC BC BF CF"},
  };
  for (const Case& c : cases) {
    std::vector<HostObject> all;
    HostObject f = nullptr;
    for (int32_t k = 0; k < kMembers; ++k) {
      const int32_t gridX = 40 * (k % 10), gridY = 400 + 40 * (k / 10);  // apart from all others
      const int32_t fromLast = kMembers - 1 - k;                         // A 0, B 1, C 2
      if (k == c.slot) {
        const bool placed = c.f.x >= 0;
        f = sprite(surface, c.f.picture, placed ? c.f.x : gridX, placed ? c.f.y : gridY, 10 + k, "F");
        all.push_back(f);
      } else if (fromLast < 3) {
        const int32_t at = 200 + 4 * fromLast;
        all.push_back(sprite(surface, pic, at, at, fromLast + 1, std::string(1, char('A' + fromLast))));
      } else {
        all.push_back(sprite(surface, pic, gridX, gridY, 10 + k, "?"));
      }
    }
    HostObject a = all.back();
    int event = 0;
    onHit = [&](HostObject, HostObject) { c.action(++event, a, f); };
    EXPECT_EQ(update(surface), c.pairs) << "a handler that " << c.what << ", F in slot " << c.slot;
    onHit = nullptr;
    for (HostObject s : all) rt().call(s, "Close");
  }
}

TEST_F(Collide, PassKeepsAClosedSpriteAliveUntilItEnds) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject a = sprite(surface, pic, 0, 0, 1, "A");
  sprite(surface, pic, 4, 4, 2, "B");
  HostObject c = sprite(surface, pic, 8, 8, 3, "C");
  EXPECT_EQ(rt().lockCount(c), 3);  // the test, the surface, the collision membership
  int locksAfterClose = -1;
  onHit = [&](HostObject s1, HostObject) {
    if (s1 != c || locksAfterClose >= 0) return;
    EXPECT_EQ(rt().lockCount(c), 4);  // and the pass
    drop(c);
    rt().call(c, "Close");
    locksAfterClose = rt().lockCount(c);
  };
  EXPECT_EQ(update(surface), "CB BA");
  EXPECT_EQ(locksAfterClose, 1);  // only the pass's own
  EXPECT_FALSE(rt().isLive(c));   // released by the pass's unlock at its end
  EXPECT_EQ(rt().lockCount(a), 3);
}

TEST_F(Collide, NestedUpdateRunsAPassOfItsOwn) {
  HostObject pic = solidPicture(16, 16, kRed);
  struct Case {
    const char* what;
    std::function<void(HostObject surface, HostObject a)> before;  // in the outer handler, before Update
    const char* pairs;
  };
  const Case cases[] = {
      {"same members", [](HostObject, HostObject) {}, "CB [CB CA BA] CA BA"},
      // More members than the outer pass: the outer list must survive the inner one.
      {"a new member", [&](HostObject surface, HostObject) { sprite(surface, pic, 6, 6, 4, "D"); },
       "CB [DC DB DA CB CA BA] CA BA"},
      // The inner pass has two members; the outer one still meets A as J.
      {"A left the members", [&](HostObject, HostObject a) { rt().set(a, "Group", 0); }, "CB [CB] CA BA"},
  };
  for (const Case& c : cases) {
    HostObject surface = openSurface();
    HostObject a = sprite(surface, pic, 0, 0, 1, "A");
    sprite(surface, pic, 4, 4, 2, "B");
    HostObject s = sprite(surface, pic, 8, 8, 3, "C");
    int depth = 0;
    bool nested = false;
    std::vector<int> locksOfC;
    onHit = [&](HostObject, HostObject) {
      locksOfC.push_back(rt().lockCount(s));
      if (nested) return;
      nested = true;
      c.before(surface, a);
      log += " [";
      ++depth;
      rt().call(surface, "Update");
      --depth;
      log += "]";
    };
    std::string pairs = update(surface);
    for (size_t i; (i = pairs.find("[ ")) != std::string::npos;) pairs.erase(i + 1, 1);
    EXPECT_EQ(pairs, c.pairs) << c.what;
    // Outer handler: test, surface, member, outer pass; inner: one more.
    ASSERT_GE(locksOfC.size(), 2u) << c.what;
    EXPECT_EQ(locksOfC[0], 4) << c.what;
    EXPECT_EQ(locksOfC[1], 5) << c.what;
    EXPECT_EQ(rt().lockCount(s), 3) << c.what;
    rt().removeControl(surface);
    EXPECT_EQ(rt().lockCount(s), 1) << c.what;
    EXPECT_EQ(rt().lockCount(a), 1) << c.what;
  }
}

TEST_F(Collide, HandlerClosesTheSurface) {
  HostObject pic = solidPicture(16, 16, kRed);
  struct Case {
    const char* what;
    bool nested;  // the close comes from a pass inside the first one
    bool run;     // the pass runs inside Run's loop, not Update
    bool moveOn;  // then shows A and C on another surface, where they still overlap
    const char* pairs;
  };
  const Case cases[] = {
      {"in Update", false, false, false, "CB"},
      {"in a nested Update", true, false, false, "CB CB"},
      {"in Run", false, true, false, "CB"},
      {"in a nested Update inside Run", true, true, false, "CB CB"},
      // The closed surface's pass raises nothing more, whatever its sprites do.
      {"in Update, moving sprites on", false, false, true, "CB"},
      {"in a nested Update, moving sprites on", true, false, true, "CB CB"},
  };
  HostObject other = surfaceWindow(64, 64).surface;
  for (const Case& c : cases) {
    HostObject surface = openSurface();
    HostObject sprites[] = {sprite(surface, pic, 0, 0, 1, "A"), sprite(surface, pic, 4, 4, 2, "B"),
                            sprite(surface, pic, 8, 8, 3, "C")};
    int events = 0;
    onHit = [&](HostObject, HostObject) {
      ++events;
      if (c.nested && events == 1)
        rt().call(surface, "Update");
      else
        rt().removeControl(surface);
      if (c.moveOn && events == (c.nested ? 2 : 1)) {
        for (HostObject s : {sprites[0], sprites[2]}) {
          rt().call(other, "Attach", {ref(s)});
          rt().setObject(s, "Image", pic);
        }
      }
    };
    // Should the close not come, the loop still ends.
    int frames = 0;
    onFrame = [&](HostObject control) {
      if (++frames == 5) rt().call(control, "Stop");
    };
    log.clear();
    rt().call(surface, c.run ? "Run" : "Update");
    onFrame = nullptr;
    EXPECT_EQ(log, c.pairs) << c.what;
    for (HostObject s : sprites) {
      if (c.moveOn) rt().call(s, "Close");
      EXPECT_EQ(rt().lockCount(s), 1) << name(s) << " after closing the surface " << c.what;
      EXPECT_EQ(rt().getObject(s, "Image"), nullptr) << c.what;
    }
    // The surface is closed for good: nothing more comes.
    EXPECT_EQ(update(surface), "") << c.what;
    onHit = nullptr;
  }
}

TEST_F(Collide, NoPassWithFewerThanTwoMembersOrWithoutAHandler) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  HostObject a = sprite(surface, pic, 0, 0, 1, "A");
  HostObject b = sprite(surface, pic, 4, 4, 0, "B");
  update(surface);  // the buffers are made and the sprites drawn
  auto lockCalls = [&] {
    rt().resetServiceCalls();
    rt().call(surface, "Update");
    return rt().serviceCalls("KOVALockObject");
  };
  rt().set(a, "Group", 0);
  log.clear();
  const int none = lockCalls();
  rt().set(a, "Group", 1);
  EXPECT_EQ(lockCalls(), none) << "one member";
  EXPECT_EQ(log, "");
  // The measure sees a pass: two members lock both for its length.
  rt().set(b, "Group", 2);
  EXPECT_EQ(lockCalls(), none + 2) << "two members";
  EXPECT_EQ(log, "BA");
  log.clear();
  rt().onCollision(surface, nullptr);
  EXPECT_EQ(lockCalls(), none) << "no handler";
  EXPECT_EQ(log, "");
}

TEST_F(Collide, PassMakesNoDeviceContext) {
  // Circles whose boxes overlap: the pair (C, B) meets only in transparent
  // corners, so the scan reads many pixels before (C, A) collides.
  const int32_t n = 32;
  HostObject circle = patternPicture(n, n, [](int32_t x, int32_t y) {
    return (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 900 ? kRed : kWhite;
  });
  for (int32_t depth : {8, 16, 32}) {
    HostObject surface = openSurface();
    rt().set(surface, "Depth", depth);
    sprite(surface, circle, 0, 0, 1, "A");
    sprite(surface, circle, 28, 28, 2, "B");
    sprite(surface, circle, 10, 0, 3, "C");
    onFrame = [](HostObject) { kvResetGdiCounters(); };
    std::vector<uint64_t> dcs;
    onHit = [&](HostObject, HostObject) { dcs.push_back(kvDCCreations()); };
    EXPECT_EQ(update(surface), "CA") << "depth " << depth;
    EXPECT_EQ(dcs, std::vector<uint64_t>{0}) << "depth " << depth;
    onHit = nullptr;
    onFrame = nullptr;
  }
}

TEST_F(Collide, LocksBalancedAfterTheSurfaceCloses) {
  HostObject surface = openSurface();
  HostObject pic = solidPicture(16, 16, kRed);
  std::vector<HostObject> sprites;
  for (int i = 0; i < 6; ++i)
    sprites.push_back(sprite(surface, pic, 3 * i, 2 * i, i % 3, std::string(1, char('A' + i))));
  update(surface);
  rt().set(sprites[0], "Group", 4);
  rt().set(sprites[1], "Group", 0);
  rt().call(sprites[2], "Close");
  update(surface);
  for (size_t i = 0; i < sprites.size(); ++i) {
    const bool attached = i != 2;
    const bool member = attached && rt().get(sprites[i], "Group") != 0;
    EXPECT_EQ(rt().lockCount(sprites[i]), 1 + attached + member) << name(sprites[i]);
  }
  rt().removeControl(surface);
  for (HostObject s : sprites) EXPECT_EQ(rt().lockCount(s), 1) << name(s);
}

}  // namespace
