// The stand-in's keyboard, tick counter, Sleep and debugger output.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "platform/device.h"
#include "platform/win32.h"
#include "support/windows_skip.h"

namespace {

// Sets keys, clock and debug text through the kv functions and checks that the matching Win32
// calls report the same state. That state belongs to the whole process and not to a test, so the
// teardown releases the keys, cancels planned keyboard failures, returns to the real clock and
// empties the debug text, even when a test stopped at a failed assertion.
class PlatformSystem : public ::testing::Test {
 protected:
  void TearDown() override {
    kvReleaseAllKeys();
    kvFailKeyboardState(0);
    kvUseRealClock();
    kvClearDebugOutput();
  }
};

TEST_F(PlatformSystem, HeldKeysReadBitSevenAndTheTopBit) {
  KV_NEEDS_DEVICE();
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  // Only bit 7 tells whether a key is held. Bit 0 is the toggle and may be left over from earlier
  // presses, so it is masked out.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(state[k] & 0x80, 0) << "key " << k << " starts up";
  kvKeyDown(VK_LEFT);
  kvKeyDown(VK_LBUTTON);
  // 255 is the last index of the table.
  kvKeyDown(255);
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_LEFT] & 0x80, 0x80);
  EXPECT_EQ(state[VK_LBUTTON] & 0x80, 0x80);
  EXPECT_EQ(state[255] & 0x80, 0x80);
  EXPECT_EQ(state[VK_RIGHT] & 0x80, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT) & 0x8000, 0x8000);
  EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0) << "the top bit is the sign bit of the SHORT";
  EXPECT_EQ(GetAsyncKeyState(VK_RIGHT), 0);
  kvKeyUp(VK_LEFT);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_LEFT] & 0x80, 0);
  kvReleaseAllKeys();
  ASSERT_TRUE(GetKeyboardState(state));
  for (int k = 0; k < 256; ++k) EXPECT_EQ(state[k] & 0x80, 0) << "key " << k;
}

TEST_F(PlatformSystem, EachPressTogglesBitZero) {
  KV_NEEDS_DEVICE();
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  // The toggle may start as 0 or 1, so the checks below are relative to this value.
  const BYTE before = state[VK_CAPITAL] & 1;
  kvKeyDown(VK_CAPITAL);
  kvKeyDown(VK_CAPITAL);  // still the same press
  ASSERT_TRUE(GetKeyboardState(state));
  // Held plus flipped toggle: 0x81 if `before` was 0, 0x80 if it was 1.
  EXPECT_EQ(state[VK_CAPITAL], 0x80 | (before ^ 1));
  kvKeyUp(VK_CAPITAL);
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_CAPITAL], before ^ 1) << "a toggled key that is up is not held";
  EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), 0);
  kvKeyDown(VK_CAPITAL);
  kvKeyUp(VK_CAPITAL);
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_CAPITAL], before);
}

TEST_F(PlatformSystem, KeysOutsideTheTableAreIgnored) {
  // The values just outside 0 to 255 on both sides, then two far outside.
  for (int k : {-1, 256, 1000, INT32_MIN}) {
    kvKeyDown(k);
    EXPECT_EQ(GetAsyncKeyState(k), 0) << k;
    kvKeyUp(k);
  }
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  for (int k = 0; k < 256; ++k) EXPECT_EQ(state[k] & 0x80, 0) << "key " << k;
}

TEST_F(PlatformSystem, KeyboardStateFailsWhenTold) {
  KV_NEEDS_DEVICE();
  kvKeyDown(VK_SPACE);
  // The argument is the number of calls that will fail; the third one below works again.
  kvFailKeyboardState(2);
  // Zeroed so that anything written by a failing call would show.
  BYTE state[256] = {};
  EXPECT_FALSE(GetKeyboardState(state));
  EXPECT_FALSE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_SPACE], 0) << "a failed call writes nothing";
  EXPECT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_SPACE] & 0x80, 0x80);
  EXPECT_FALSE(GetKeyboardState(nullptr));
}

TEST_F(PlatformSystem, TheDrivenClockMovesWhenToldAndWraps) {
  KV_NEEDS_DEVICE();
  kvUseDrivenClock(0xFFFFFFF0u, 0);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 passes 32 bits and leaves 0x10.
  kvAdvanceClock(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  // 100 is 0x64, and 0x10 + 0x64 = 0x74.
  Sleep(100);
  EXPECT_EQ(GetTickCount(), 0x74u) << "Sleep on the driven clock lets the time pass at once";
  kvSetClock(42);
  EXPECT_EQ(GetTickCount(), 42u);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetTickCount(), 42u) << "an idle step of 0 keeps the clock still";
}

TEST_F(PlatformSystem, TheRealClockFollowsTheMachine) {
  KV_STAND_IN_ONLY("moves GetTickCount in steps of about 16 ms, so Sleep(20) may read as 16");
  // Going through the driven clock first shows that kvUseRealClock really leaves it; otherwise the
  // time would stay near 5.
  kvUseDrivenClock(5, 5);
  kvUseRealClock();
  const DWORD start = GetTickCount();
  Sleep(20);
  // Unsigned subtraction gives the right span even if the counter wraps in between.
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 20u);
  // A wide limit, so a busy machine does not fail the test while a nonsensical difference still
  // does.
  EXPECT_LT(elapsed, 60000u);
  MSG msg;
  const DWORD before = GetTickCount();
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_LT(GetTickCount() - before, 60000u) << "an empty peek does not move the real clock";
}

TEST_F(PlatformSystem, DebugOutputIsKeptAndGoesNowhereElse) {
  KV_NEEDS_DEVICE();
  kvClearDebugOutput();
  EXPECT_STREQ(kvDebugOutput(), "");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  OutputDebugStringA("srcDC is nil");
  // A null text adds nothing between its two neighbours.
  OutputDebugStringA(nullptr);
  OutputDebugStringA("g is nil\n");
  // Both captures end before any check, so that failure messages reach the real streams again.
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(kvDebugOutput(),
               "srcDC is nil"
               "g is nil\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "");
  kvClearDebugOutput();
  EXPECT_STREQ(kvDebugOutput(), "");
}

TEST_F(PlatformSystem, TheDeviceIsAvailable) {
  KV_NEEDS_DEVICE();
  EXPECT_EQ(kvDeviceAvailable(), 1);
}

}  // namespace
