// The frame loop: frame timing from FrameSpeed on the driven clock, Stop,
// ClickToStop, nesting, Update on hidden controls, and a control closed
// while its loop runs.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

class FrameLoop : public kvtest::Fixture {
 protected:
  // What the NextFrame handler of frameSurface's surfaces does.
  std::function<void(HostObject control)> onFrame;
  // A surface over a window of 64 x 64 whose NextFrame handler, installed
  // as it opens, runs onFrame.
  SurfaceWindow frameSurface() {
    return surfaceWindow(64, 64, [this](HostObject surface) { installFrames(surface); });
  }
  void installFrames(HostObject surface) {
    rt().onNextFrame(surface, [this](HostObject control) {
      auto action = onFrame;  // the action may replace onFrame
      if (action) action(control);
    });
  }

  // Runs the loop until `frames` NextFrame events, recording each frame's
  // tick and pass number.
  struct Frame {
    uint32_t tick;
    uint64_t pass;
  };
  std::vector<Frame> runFrames(HostObject surface, int frames) {
    std::vector<Frame> seen;
    onFrame = [&](HostObject control) {
      seen.push_back({GetTickCount(), kvPeekCount()});
      if (int(seen.size()) == frames) rt().call(control, "Stop");
    };
    kvResetPeekCount();
    rt().call(surface, "Run");
    onFrame = nullptr;
    return seen;
  }
};

TEST_F(FrameLoop, IntervalFromFrameSpeed) {
  KV_NEEDS_DEVICE();
  struct Case {
    int32_t frameSpeed;
    uint32_t interval;  // ms between frame starts; 0: a frame every pass
  };
  const Case cases[] = {{1, 16}, {6, 100}, {60, 1000}, {0, 0}, {-3, 0}};
  auto [window, surface] = frameSurface();
  for (const Case& c : cases) {
    rt().set(surface, "FrameSpeed", c.frameSpeed);
    const std::vector<Frame> frames = runFrames(surface, 4);
    ASSERT_EQ(frames.size(), 4u) << "FrameSpeed " << c.frameSpeed;
    for (size_t i = 1; i < frames.size(); ++i) {
      if (c.interval) {
        EXPECT_EQ(frames[i].tick - frames[i - 1].tick, c.interval) << "FrameSpeed " << c.frameSpeed;
      } else {
        EXPECT_EQ(frames[i].pass - frames[i - 1].pass, 1u) << "FrameSpeed " << c.frameSpeed;
      }
    }
  }
}

TEST_F(FrameLoop, HugeFrameSpeedSaturates) {
  KV_NEEDS_DEVICE();
  kvUseDrivenClock(5, 1000);  // a second per empty pass keeps the test short
  auto [window, surface] = frameSurface();
  rt().set(surface, "FrameSpeed", INT32_MAX);
  const std::vector<Frame> frames = runFrames(surface, 2);
  ASSERT_EQ(frames.size(), 2u);
  // The product saturates at the 32-bit limit: 2147483647 / 6000 ms.
  EXPECT_GE(frames[1].tick - frames[0].tick, 357913u);
  EXPECT_LT(frames[1].tick - frames[0].tick, 357913u + 1000u);
}

// Ticks compare as unsigned 32-bit values: once the next frame's tick has
// wrapped past zero and the clock has not, every pass runs a frame; when the
// clock wraps too, the interval holds again.
TEST_F(FrameLoop, TickWrapAround) {
  KV_NEEDS_DEVICE();
  kvUseDrivenClock(0xFFFFFFFFu - 150, 1);
  auto [window, surface] = frameSurface();
  rt().set(surface, "FrameSpeed", 6);
  std::vector<uint32_t> ticks;
  onFrame = [&](HostObject control) {
    ticks.push_back(GetTickCount());
    if (ticks.back() >= 400 && ticks.back() < 0x80000000u) rt().call(control, "Stop");
    if (ticks.size() > 1000) rt().call(control, "Stop");
  };
  rt().call(surface, "Run");
  ASSERT_GE(ticks.size(), 4u);
  ASSERT_LT(ticks.size(), 1000u);
  EXPECT_EQ(ticks[1] - ticks[0], 100u);
  EXPECT_EQ(ticks[ticks.size() - 1] - ticks[ticks.size() - 2], 100u);
  EXPECT_EQ(ticks[ticks.size() - 2] - ticks[ticks.size() - 3], 100u);
}

TEST_F(FrameLoop, StopFromNextFrameFinishesThePass) {
  auto [window, surface] = frameSurface();
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  HostObject s = hold(rt().callObject(surface, "NewSprite", {reinterpret_cast<intptr_t>(pic), 0, 0}));
  int frames = 0, actions = 0;
  rt().postAction(window, [&] { ++actions; });
  rt().postAction(window, [&] { ++actions; });
  onFrame = [&](HostObject control) {
    ++frames;
    rt().set(s, "X", 20);
    rt().call(control, "Stop");
  };
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(actions, 1);  // one message per pass
  // The frame of the Stop was still composed: the sprite shows at its new place.
  EXPECT_EQ(rt().windowPixel(window, 21, 1), 0xFF0000u);
  EXPECT_EQ(rt().get(surface, "ClickToStop"), 1);
  rt().pumpMessages();
  EXPECT_EQ(actions, 2);
}

TEST_F(FrameLoop, ClickToStop) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = frameSurface();
  int frames = 0;
  onFrame = [&](HostObject control) {
    if (++frames == 50) rt().call(control, "Stop");
  };
  kvKeyDown(VK_LBUTTON);
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 1);  // held at the start: the first pass ends the loop
  frames = 0;
  rt().set(surface, "ClickToStop", 0);
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 50);  // a click never ends it
  kvKeyUp(VK_LBUTTON);
}

TEST_F(FrameLoop, RunInsideRunOnlyChecksTheBuffers) {
  auto [window, surface] = frameSurface();
  int frames = 0, nested = 0;
  onFrame = [&](HostObject control) {
    ++frames;
    if (frames == 1) {
      rt().call(control, "Run");  // returns at once
      ++nested;
    }
    if (frames == 3) rt().call(control, "Stop");
  };
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(nested, 1);
}

TEST_F(FrameLoop, NestedRunOnAnotherSurface) {
  HostObject w = window(200, 100);
  auto install = [this](HostObject control) { installFrames(control); };
  HostObject outer = hold(rt().addControl(w, "SpriteSurface", 0, 0, 100, 100, install));
  HostObject inner = hold(rt().addControl(w, "SpriteSurface", 100, 0, 100, 100, install));
  int outerFrames = 0, innerFrames = 0;
  onFrame = [&](HostObject control) {
    if (control == inner) {
      if (++innerFrames == 5) rt().call(control, "Stop");
      return;
    }
    ++outerFrames;
    if (outerFrames == 2) rt().call(inner, "Run");
    if (outerFrames == 3) rt().call(control, "Stop");
  };
  rt().call(outer, "Run");
  EXPECT_EQ(outerFrames, 3);
  EXPECT_EQ(innerFrames, 5);
}

TEST_F(FrameLoop, UpdateOnHiddenControlDoesNothing) {
  auto [window, surface] = frameSurface();
  int frames = 0;
  onFrame = [&](HostObject) { ++frames; };
  rt().setVisible(surface, false);
  rt().call(surface, "Update");
  EXPECT_EQ(frames, 0);
  rt().setVisible(surface, true);
  rt().setTabPanelVisible(surface, false);
  rt().call(surface, "Update");
  EXPECT_EQ(frames, 0);
  rt().setTabPanelVisible(surface, true);
  rt().call(surface, "Update");
  EXPECT_EQ(frames, 1);
}

TEST_F(FrameLoop, UpdateInsideNextFrameRunsAnExtraFrame) {
  auto [window, surface] = frameSurface();
  int frames = 0;
  onFrame = [&](HostObject control) {
    ++frames;
    if (frames == 1) rt().call(control, "Update");
    if (frames == 3) rt().call(control, "Stop");
  };
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 3);
}

// The control closed while its loop runs: the loop ends, touching nothing
// that the close released (ASan watches).
TEST_F(FrameLoop, ClosedFromNextFrame) {
  auto [window, surface] = frameSurface();
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  hold(rt().callObject(surface, "NewSprite", {reinterpret_cast<intptr_t>(pic), 0, 0}));
  int frames = 0;
  onFrame = [&](HostObject control) {
    if (++frames == 2) rt().removeControl(control);
  };
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 2);
}

TEST_F(FrameLoop, ClosedFromADispatchedMessage) {
  auto [window, surface] = frameSurface();
  int frames = 0;
  onFrame = [&](HostObject) { ++frames; };
  HostObject control = surface;
  rt().postAction(window, [&, control] { rt().removeControl(control); });
  rt().call(surface, "Run");
  EXPECT_EQ(frames, 1);
  // The host may now release the control: drop the test's own lock first.
  drop(surface);
}

}  // namespace
