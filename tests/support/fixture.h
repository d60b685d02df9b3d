// The fixture every test of the project derives from.
//
// SetUp:
//   1. resets the stand-in's device (keys, hooks, counters, injected faults)
//      and switches it to the driven clock (kvUseDrivenClock(kStartTick,
//      kIdleStep)), so a frame loop advances time by itself and never spins
//      forever;
//   2. notes kvLiveGdiObjects() and kvLiveDCs();
//   3. makes a host::Runtime with the settings that configure() leaves, and
//      loads the plugin: the module KVSpriteSurface600.so from the folder of
//      the test executable, or, when entry() answers an entry point, that
//      entry point linked into the executable (the *_internal_test.cpp
//      tests answer &KOVAPluginMain). A load that fails fails the test.
//      A module is loaded afresh for each test; code linked into the test
//      keeps its static state from one test to the next (the service
//      pointers it found, the tile picture), which such a test resets.
//
// What the test holds: every object a helper below returns is held by the
// fixture on the test's behalf (one lock each); an object the test gets with
// a lock of its own from the host (newPicture, NewSprite, ...) is handed to
// hold() so that the fixture accounts for it, or unlocked by the test.
//
// TearDown, in this order:
//   1. closes every held window (those of window() and surfaceWindow()
//      among them) and every other held control, so the plugin drops what it
//      holds;
//   2. drops the held graphics objects (each holds its picture or window);
//   3. checks that the live host objects are exactly the held ones, each
//      with exactly the locks the test holds, plus the pictures the plugin
//      made through "newPicture" and keeps (Runtime::pluginHeldPictures), and
//      that no picture's description is left locked;
//   4. drops every hold and checks that only the plugin's pictures remain;
//   5. checks that kvLiveGdiObjects() and kvLiveDCs(), less what the host's
//      live pictures and windows own, are back to their values at SetUp;
//   6. checks that no host error occurred (Runtime::hostErrors);
//   7. destroys the Runtime (unloading the module) and checks the GDI and DC
//      counts once more, exactly.
// After a fatal failure in the test the balance checks are skipped (the test
// stopped halfway); the host-error check always runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/device.h"

namespace kvtest {

class Fixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kStartTick = 1000;
  static constexpr uint32_t kIdleStep = 1;

  // Changes the settings before the Runtime is made (version, mode,
  // withheld services, header size).
  virtual void configure(host::Settings& settings) { (void)settings; }
  // An entry point linked into the test to run instead of loading the module.
  virtual KOVAPluginMainFn entry() const { return nullptr; }

  void SetUp() override;
  void TearDown() override;

 public:
  // Public, so that handlers nested in lambdas reach it on every compiler.
  host::Runtime& rt() { return *runtime_; }

  // The test holds one lock on `object` (which it already has); the fixture
  // drops it at the end. Null is passed through and not held.
  HostObject hold(HostObject object);
  // Drops one hold now.
  void drop(HostObject object);

  // A window (black framebuffer), held.
  HostObject window(int32_t width, int32_t height);

  struct SurfaceWindow {
    HostObject window;
    HostObject surface;
  };
  // A window of width x height with one SpriteSurface over all of it, or at
  // the bounds given; both held. The surface is open when the mode is a
  // running application; `beforeOpen` runs just before it opens (where a
  // test installs the handlers the surface must see when it opens).
  SurfaceWindow surfaceWindow(int32_t width = 256, int32_t height = 192);
  SurfaceWindow surfaceWindow(int32_t width, int32_t height, const std::function<void(HostObject surface)>& beforeOpen);
  SurfaceWindow surfaceWindow(int32_t windowWidth, int32_t windowHeight, int32_t left, int32_t top, int32_t width,
                              int32_t height, const std::function<void(HostObject surface)>& beforeOpen = nullptr);

  // Pictures, held: all of one colour; coloured pixel by pixel; drawn by
  // `draw` with the host's graphics operations on a white picture.
  HostObject solidPicture(int32_t width, int32_t height, host::Color color, int32_t depth = 32);
  HostObject patternPicture(int32_t width, int32_t height,
                            const std::function<host::Color(int32_t x, int32_t y)>& color, int32_t depth = 32);
  HostObject drawnPicture(int32_t width, int32_t height, const std::function<void(HostObject graphics)>& draw,
                          int32_t depth = 32);

  // The live objects, one line each (class, address, locks): for messages.
  std::string liveReport();

 private:
  void closeEverything();
  void dropGraphics();
  void checkBalance(const char* when);

  std::unique_ptr<host::Runtime> runtime_;
  std::vector<HostObject> holds_;
  int gdiAtStart_ = 0;
  int dcsAtStart_ = 0;
};

}  // namespace kvtest
