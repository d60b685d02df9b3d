/*
 * Builds a fresh host runtime for each test, loads a plugin into it, and afterwards checks that
 * nothing was left alive or locked. The helpers that make windows, surfaces and pictures enter
 * each one in holds_, one entry per lock the test owns, and the teardown compares those entries
 * with the host's lock counts. Its order matters: windows and controls close, graphics are
 * dropped, the balance is checked, the holds are released, and then the runtime goes.
 */
#include "tests/support/fixture.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/support/device_reset.h"

namespace kvtest {

void Fixture::SetUp() {
  resetStandInDevice();
  // The device reset leaves the clock alone, so it is set here to give each test the same starting
  // tick.
  kvUseDrivenClock(kStartTick, kIdleStep);
  // Both baselines are read before the runtime exists, so whatever it creates counts as extra.
  gdiAtStart_ = kvLiveGdiObjects();
  dcsAtStart_ = kvLiveDCs();
  host::Settings settings;
  configure(settings);
  runtime_ = std::make_unique<host::Runtime>(settings);
  // With no entry point from the test class, load() has to succeed; its fatal failure keeps the
  // test body from running, though TearDown still runs.
  if (KOVAPluginMainFn e = entry()) {
    runtime_->loadEntry(e);
  } else {
    ASSERT_TRUE(runtime_->load()) << runtime_->lastError();
  }
}

// Takes over a lock the caller already owns and adds none. An object held twice is listed twice,
// and null passes through unlisted.
HostObject Fixture::hold(HostObject object) {
  if (object) holds_.push_back(object);
  return object;
}

// Removes one entry and releases one lock, so other holds on the same object stay.
void Fixture::drop(HostObject object) {
  auto it = std::find(holds_.begin(), holds_.end(), object);
  ASSERT_NE(it, holds_.end()) << "drop of an object the test does not hold";
  holds_.erase(it);
  rt().unlock(object);
}

HostObject Fixture::window(int32_t width, int32_t height) {
  HostObject w = rt().newWindow(width, height);
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_NE(w, nullptr) << "no window of " << width << " x " << height;
  return hold(w);
}

Fixture::SurfaceWindow Fixture::surfaceWindow(int32_t width, int32_t height) {
  return surfaceWindow(width, height, 0, 0, width, height);
}

Fixture::SurfaceWindow Fixture::surfaceWindow(int32_t width, int32_t height,
                                              const std::function<void(HostObject surface)>& beforeOpen) {
  return surfaceWindow(width, height, 0, 0, width, height, beforeOpen);
}

Fixture::SurfaceWindow Fixture::surfaceWindow(int32_t windowWidth, int32_t windowHeight, int32_t left, int32_t top,
                                              int32_t width, int32_t height,
                                              const std::function<void(HostObject surface)>& beforeOpen) {
  HostObject w = window(windowWidth, windowHeight);
  if (!w) return {nullptr, nullptr};
  return {w, hold(rt().addControl(w, "SpriteSurface", left, top, width, height, beforeOpen))};
}

HostObject Fixture::solidPicture(int32_t width, int32_t height, host::Color color, int32_t depth) {
  HostObject p = rt().newPicture(width, height, depth);
  EXPECT_NE(p, nullptr) << "no picture of " << width << " x " << height << " at depth " << depth;
  if (p) rt().fillPicture(p, color);
  return hold(p);
}

// The white fill is only a start: color is then asked for each pixel, row by row.
HostObject Fixture::patternPicture(int32_t width, int32_t height,
                                   const std::function<host::Color(int32_t x, int32_t y)>& color, int32_t depth) {
  HostObject p = solidPicture(width, height, 0x00FFFFFF, depth);
  if (!p) return nullptr;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) rt().setPicturePixel(p, x, y, color(x, y));
  return p;
}

HostObject Fixture::drawnPicture(int32_t width, int32_t height, const std::function<void(HostObject graphics)>& draw,
                                 int32_t depth) {
  HostObject p = solidPicture(width, height, 0x00FFFFFF, depth);
  if (!p) return nullptr;
  HostObject g = rt().graphicsOf(p);
  draw(g);
  // The graphics holds a lock on the picture, so it is released before the picture is returned;
  // otherwise the balance check would find a lock too many.
  rt().unlock(g);
  return p;
}

std::string Fixture::liveReport() {
  std::map<HostObject, int> held;
  for (HostObject o : holds_) ++held[o];
  std::ostringstream out;
  out << "live host objects:\n";
  for (HostObject o : rt().liveObjectList()) {
    // held[o] adds a zero for an object the test does not hold, so the report shows it as held 0
    // times.
    out << "  " << rt().className(o) << " " << static_cast<void*>(o) << ": " << rt().lockCount(o) << " locks, "
        << held[o] << " held by the test\n";
  }
  return out.str();
}

// Graphics the test holds go first: each holds a lock on its picture or
// window that is no one's leak.
void Fixture::dropGraphics() {
  // Counted first because drop() erases from holds_, which would break a loop running over it.
  std::map<HostObject, int> held;
  for (HostObject o : holds_)
    if (rt().isLive(o) && rt().className(o) == "Graphics") ++held[o];
  for (const auto& [g, n] : held) {
    EXPECT_EQ(rt().lockCount(g), n) << "a graphics object has other locks than the test's";
    for (int i = 0; i < n; ++i) drop(g);
  }
}

// isLive is asked before className, since a hold may name an object that has already been
// released.
void Fixture::closeEverything() {
  for (HostObject o : holds_)
    if (rt().isLive(o) && rt().className(o) == "Window") rt().closeWindow(o);
  for (HostObject o : holds_)
    if (rt().isLive(o) && rt().controlRecord(rt().className(o))) rt().removeControl(o);
}

void Fixture::checkBalance(const char* when) {
  std::map<HostObject, int> held;
  for (HostObject o : holds_) ++held[o];
  // Objects are counted once however often they are held: a window held once and a picture held
  // twice add 2 to expected, while the picture must have 2 locks.
  size_t expected = rt().pluginHeldPictures();
  for (const auto& [o, n] : held) {
    if (!rt().isLive(o)) {
      ADD_FAILURE() << "an object the test held was released by someone else (" << when << ")";
      continue;
    }
    ++expected;
    EXPECT_EQ(rt().lockCount(o), n) << rt().className(o) << " object " << static_cast<void*>(o)
                                    << " has other locks than the test's " << when;
  }
  EXPECT_EQ(rt().liveObjects(), expected) << "objects alive that nobody accounts for " << when << "\n" << liveReport();
  for (HostObject o : rt().liveObjectList()) {
    if (rt().className(o) == "Picture") {
      EXPECT_EQ(rt().pictureDescriptionLocks(o), 0) << "a picture's description is still locked " << when;
    }
  }
}

void Fixture::TearDown() {
  if (!runtime_) return;
  // Read before the clean-up, so that a fatal failure raised during it does not switch the checks
  // off. A test that stopped halfway is cleaned up but not checked for balance.
  const bool balance = !HasFatalFailure();
  closeEverything();
  dropGraphics();
  if (balance) checkBalance("at the end of the test");
  for (HostObject o : holds_)
    if (rt().isLive(o)) rt().unlock(o);
  holds_.clear();
  if (balance) {
    // With the test's holds gone, only pictures the plugin itself keeps may remain.
    EXPECT_EQ(rt().liveObjects(), rt().pluginHeldPictures()) << "after the test's holds were dropped\n" << liveReport();
    // Only the stand-in counts live GDI objects and DCs.
    if (kvDeviceAvailable()) {
      // The runtime is still alive here, so what it owns is subtracted: 9 live objects with 4
      // owned by the host match a start of 5. After the reset below, the plain counts have to
      // match.
      EXPECT_EQ(kvLiveGdiObjects() - rt().ownedGdiObjects(), gdiAtStart_)
          << "GDI objects left that the host does not own";
      EXPECT_EQ(kvLiveDCs() - rt().ownedDCs(), dcsAtStart_) << "memory DCs left that the host does not own";
    }
  }
  // Collected before the runtime goes, and after the closing steps, so that errors raised by those
  // count too.
  std::string errors;
  for (const std::string& e : rt().hostErrors()) errors += "  " + e + "\n";
  EXPECT_TRUE(rt().hostErrors().empty()) << "host errors:\n" << errors;
  runtime_.reset();
  if (balance && kvDeviceAvailable()) {
    EXPECT_EQ(kvLiveGdiObjects(), gdiAtStart_) << "GDI objects left after the runtime went";
    EXPECT_EQ(kvLiveDCs(), dcsAtStart_) << "memory DCs left after the runtime went";
  }
  // Clears any fault, key or hook the test left set.
  resetStandInDevice();
}

}  // namespace kvtest
