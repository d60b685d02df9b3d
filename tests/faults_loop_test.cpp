// The frame loop and the entry points that raise events: a control freed by
// a handler under the entry that raised it, the tick counter wrapping, the
// quit message, FrameSpeed written while the loop runs.
#include <gtest/gtest.h>

#include <limits.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

class LoopFaults : public kvtest::Fixture {};

// A PaintTile handler that closes the control and gives back the
// application's last reference, raised from each entry that paints tiles:
// the entry still holds the control while it runs, and the control is
// released once it returns, with nothing read from the freed record.
TEST_F(LoopFaults, AControlFreedByAPaintTileHandlerIsNotReadByTheEntryThatRaisedIt) {
  struct Case {
    const char* entry;
    bool buildFirst;  // the buffers exist before the handler is installed
    std::function<void(kvtest::Fixture&, HostObject surface, HostObject picture)> call;
  };
  const Case cases[] = {
      {"Run", false, [](kvtest::Fixture& f, HostObject s, HostObject) { f.rt().call(s, "Run"); }},
      {"Update", false, [](kvtest::Fixture& f, HostObject s, HostObject) { f.rt().call(s, "Update"); }},
      {"Scroll", false,
       [](kvtest::Fixture& f, HostObject s, HostObject) {
         f.rt().call(s, "Scroll", {3, 2});
       }},
      {"runtime redraw", false, [](kvtest::Fixture& f, HostObject s, HostObject) { f.rt().redraw(s); }},
      {"PaintTile", true,
       [](kvtest::Fixture& f, HostObject s, HostObject) {
         f.rt().call(s, "PaintTile", {1, 1});
       }},
      {"Scroll into the margin", true,
       [](kvtest::Fixture& f, HostObject s, HostObject) {
         f.rt().call(s, "Scroll", {-70, 0});
       }},
      {"Depth", true, [](kvtest::Fixture& f, HostObject s, HostObject) { f.rt().set(s, "Depth", 16); }},
      {"Backdrop", true, [](kvtest::Fixture& f, HostObject s, HostObject p) { f.rt().setObject(s, "Backdrop", p); }},
  };
  const HostObject picture = solidPicture(16, 16, 0x00336699);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    bool armed = false, closed = false;
    auto [window, surface] = surfaceWindow(128, 96, [&](HostObject control) {
      rt().onPaintTile(control, [&](HostObject painted, HostObject, int32_t, int32_t) {
        if (!armed || closed) return;
        closed = true;
        rt().removeControl(painted);
        drop(painted);  // the application's last reference
      });
    });
    if (c.buildFirst) rt().call(surface, "Update");
    armed = true;
    c.call(*this, surface, picture);
    EXPECT_TRUE(closed) << "no PaintTile event was raised";
    EXPECT_FALSE(rt().isLive(surface)) << "the control was kept after the entry returned";
    rt().closeWindow(window);
  }
}

// The next frame's tick may wrap past 0 while the clock has not: the tick
// is still ahead, and frames keep their interval across the wrap, at the
// largest FrameSpeed too.
TEST_F(LoopFaults, FramesKeepTheirIntervalWhenTheTickCounterWraps) {
  KV_NEEDS_DEVICE();
  struct Case {
    int32_t frameSpeed;
    uint32_t interval;  // milliseconds from one frame's start to the next
    uint32_t start;     // the clock when Run starts
    uint32_t step;      // milliseconds per empty pass
    uint32_t span;      // how long the loop runs
    size_t frames;      // frames in that time
  };
  const Case cases[] = {
      {60, 1000, 0xFFFFFFFFu - 1500, 1, 2500, 3},
      {6, 100, 0xFFFFFFFFu - 50, 1, 950, 10},
      {INT32_MAX, 357913, 0xFFFFFFFFu - 200000, 1000, 400000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "FrameSpeed " << c.frameSpeed << " from tick " << c.start);
    kvUseDrivenClock(c.start, c.step);
    std::vector<uint32_t> ticks;
    auto [window, surface] = surfaceWindow(64, 64, [&](HostObject control) {
      rt().onNextFrame(control, [&](HostObject) { ticks.push_back(GetTickCount()); });
    });
    rt().set(surface, "FrameSpeed", c.frameSpeed);
    struct Watch {
      host::Runtime* rt;
      HostObject surface;
      uint32_t start, span;
    } watch{&rt(), surface, c.start, c.span};
    kvSetPeekHook(
        [](void* context) {
          auto* w = static_cast<Watch*>(context);
          if (GetTickCount() - w->start >= w->span) w->rt->call(w->surface, "Stop");
        },
        &watch);
    rt().call(surface, "Run");
    kvSetPeekHook(nullptr, nullptr);
    EXPECT_EQ(ticks.size(), c.frames);
    for (size_t i = 1; i < ticks.size() && i < 20; ++i) {
      EXPECT_GE(ticks[i] - ticks[i - 1], c.interval) << "frame " << i;
      EXPECT_LT(ticks[i] - ticks[i - 1], c.interval + c.step) << "frame " << i;
    }
    rt().closeWindow(window);
  }
}

// The quit message ends Run's loop and stays for the application's own
// loop, with its exit code; messages before it are still dispatched.
TEST_F(LoopFaults, RunEndsOnTheQuitMessageAndLeavesItQueued) {
  int frames = 0, actions = 0;
  HostObject window = nullptr;
  auto [shown, surface] = surfaceWindow(64, 64, [&](HostObject control) {
    rt().onNextFrame(control, [&](HostObject running) {
      if (++frames == 1) {
        rt().postAction(window, [&] { ++actions; });
        PostQuitMessage(7);
      }
      if (frames == 50) rt().call(running, "Stop");  // today's loop would go on
    });
  });
  window = shown;
  rt().call(surface, "Run");
  EXPECT_EQ(actions, 1) << "the message posted before the quit was not dispatched";
  EXPECT_LT(frames, 50) << "the loop went on after the quit";
  EXPECT_EQ(rt().get(surface, "FrameSpeed"), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit message was swallowed";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, WPARAM(7));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "more than one quit was left";
  // Run again: the loop runs as before.
  frames = 0;
  rt().onNextFrame(surface, [&](HostObject control) {
    if (++frames == 3) rt().call(control, "Stop");
  });
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 3);
}

// A FrameSpeed written while the loop runs takes effect at the next Run.
TEST_F(LoopFaults, AFrameSpeedWrittenDuringRunTakesEffectAtTheNextRun) {
  KV_NEEDS_DEVICE();
  std::vector<uint32_t> ticks;
  auto [window, surface] = surfaceWindow(64, 64, [&](HostObject control) {
    rt().onNextFrame(control, [&](HostObject running) {
      ticks.push_back(GetTickCount());
      if (ticks.size() == 1) rt().set(running, "FrameSpeed", 60);
      if (ticks.size() == 4) rt().call(running, "Stop");
    });
  });
  rt().set(surface, "FrameSpeed", 6);  // 100 ms
  rt().call(surface, "Run");
  ASSERT_EQ(ticks.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 100u) << "frame " << i << " of the first Run";
  ticks.clear();
  rt().call(surface, "Run");
  ASSERT_EQ(ticks.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 1000u) << "frame " << i << " of the second Run";
}

}  // namespace
