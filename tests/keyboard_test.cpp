// KeyTest: the host key codes that each Windows key sets, snapshots per
// frame inside Run and per call outside it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

class Keyboard : public kvtest::Fixture {
 protected:
  bool keyTest(HostObject surface, intptr_t code) { return rt().call(surface, "KeyTest", {code}) != 0; }
  std::set<int> downCodes(HostObject surface) {
    std::set<int> codes;
    for (int code = 0; code < 256; ++code)
      if (keyTest(surface, code)) codes.insert(code);
    return codes;
  }
};

TEST_F(Keyboard, EachKeySetsItsHostCodes) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  struct Case {
    int virtualKey;
    std::set<int> hostCodes;
  };
  const std::vector<Case> cases = {
      {0, {}},                 // nothing held
      {VK_INSERT, {27, 114}},  // both Insert entries
      {VK_NEXT, {116, 121}},   // Page Down, twice
      {VK_PRIOR, {}},          // Page Up has no entry
      {VK_NUMPAD0, {50, 82}},  // Numpad 0
      {VK_RETURN, {36, 76}},   // Enter
      {189, {27}},             // OEM minus, as Insert
      {187, {24}},             // OEM plus
      {61, {24}},              // the undefined code of the table
      {VK_SPACE, {49}},        // listed twice, one bit
      {'A', {0}},
      {VK_LEFT, {123}},
      {VK_RIGHT, {124}},
      {VK_DOWN, {125}},
      {VK_UP, {126}},
      {VK_ESCAPE, {53}},
      {VK_F1, {122}},
      {VK_CAPITAL, {57}},
      {110, {65}},
  };
  for (const Case& c : cases) {
    kvReleaseAllKeys();
    if (c.virtualKey) kvKeyDown(c.virtualKey);
    EXPECT_EQ(downCodes(surface), c.hostCodes) << "virtual key " << c.virtualKey;
  }
  kvReleaseAllKeys();
}

TEST_F(Keyboard, CodesOutsideTheSnapshotAreNeverDown) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  for (int vk = 1; vk < 256; ++vk) kvKeyDown(vk);
  for (intptr_t code : {-1, -256, 256, 1000, int32_t(INT32_MIN), int32_t(INT32_MAX)})
    EXPECT_FALSE(keyTest(surface, code)) << code;
  // Codes no entry sets stay false even with every key down.
  for (intptr_t code : {10, 52, 127, 200, 255}) EXPECT_FALSE(keyTest(surface, code)) << code;
  EXPECT_TRUE(keyTest(surface, 0));
  kvReleaseAllKeys();
}

TEST_F(Keyboard, FailedKeyboardStateReadsAsNothingDown) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  kvKeyDown('A');
  kvFailKeyboardState(1);
  EXPECT_FALSE(keyTest(surface, 0));
  EXPECT_TRUE(keyTest(surface, 0));
  kvReleaseAllKeys();
}

TEST_F(Keyboard, InsideRunTheFramesSnapshotHolds) {
  KV_NEEDS_DEVICE();
  std::vector<bool> seen;
  int frames = 0;
  auto [window, surface] = surfaceWindow(64, 64, [&](HostObject opening) {
    rt().onNextFrame(opening, [&](HostObject control) {
      ++frames;
      if (frames == 1) {
        kvKeyUp('A');  // released after this frame's snapshot
        seen.push_back(keyTest(control, 0));
      } else {
        seen.push_back(keyTest(control, 0));
        rt().call(control, "Stop");
      }
    });
  });
  kvKeyDown('A');
  rt().call(surface, "Run");
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Keyboard, OutsideRunEachCallSeesItsOwnKeyboard) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  kvKeyDown('S');
  EXPECT_TRUE(keyTest(surface, 1));
  kvKeyUp('S');
  EXPECT_FALSE(keyTest(surface, 1));
}

}  // namespace
