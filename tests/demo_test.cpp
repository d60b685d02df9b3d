// The demo game, headless, at each surface depth: the window's framebuffer
// at fixed frames must have the checksums stored here, the same on every
// machine and at every pointer width. A frame that differs is written as
// demo_test_failures/depth<D>_frame<N>_actual.png under the working folder.
//
// The checkpoints cover the frames run by Update before the loop starts, the
// frame loop, the last frame of the first Run (stopped from NextFrame), the
// hyperspace jump (a new Backdrop and large scrolls, in Update frames) and
// the second Run.

#include <stdio.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "apps/demo/game.h"

namespace {

constexpr int kFrames = 240;

struct Golden {
  int depth;
  std::map<int, uint32_t> checksums;  // frame -> windowChecksum
};

// clang-format off
const Golden kGolden[] = {
    {8, {{3, 0xF8757725u}, {60, 0x0813CE6Au}, {120, 0x173A4B93u}, {124, 0x00263F8Cu}, {128, 0xB8BBC6C8u},
         {180, 0x154F9A26u}, {240, 0x0B0ADC70u}}},
    {16, {{3, 0xCBA63311u}, {60, 0xA4C2F936u}, {120, 0xC80BA92Bu}, {124, 0x10EAAE7Au}, {128, 0xC9B2A4DBu},
          {180, 0x2F5250F4u}, {240, 0x3517ECD6u}}},
    {32, {{3, 0x9781F9F5u}, {60, 0xDA804C0Cu}, {120, 0x3228CA1Cu}, {124, 0xB647C3ABu}, {128, 0x4A85CC1Eu},
          {180, 0x2E511A7Cu}, {240, 0xFA6B9C24u}}},
};
// clang-format on

std::string hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08Xu", v);
  return text;
}

// Plays the game at one depth and compares every checkpoint.
void playAndCompare(const Golden& golden) {
  SCOPED_TRACE("depth " + std::to_string(golden.depth));
  const std::filesystem::path failures = "demo_test_failures";
  std::map<int, uint32_t> actual;
  demo::HeadlessOptions options;
  options.frames = kFrames;
  options.depth = golden.depth;
  options.writeFiles = false;
  options.onFrame = [&](host::Runtime& rt, HostObject window, int frame) {
    auto expected = golden.checksums.find(frame);
    if (expected == golden.checksums.end()) return;
    const uint32_t sum = rt.windowChecksum(window);
    actual[frame] = sum;
    if (sum == expected->second) return;
    std::filesystem::create_directories(failures);
    const std::filesystem::path png =
        failures / ("depth" + std::to_string(golden.depth) + "_frame" + std::to_string(frame) + "_actual.png");
    EXPECT_TRUE(rt.saveWindowPng(window, png.string()));
    ADD_FAILURE() << "frame " << frame << ": checksum " << hex(sum) << ", expected " << hex(expected->second)
                  << "; the frame is in " << std::filesystem::absolute(png).string();
  };

  const demo::HeadlessResult result = demo::runHeadless(options);
  for (const std::string& p : result.game.problems) ADD_FAILURE() << p;
  const demo::Stats& s = result.game.stats;
  EXPECT_EQ(s.frames, kFrames);
  EXPECT_EQ(s.sector, 2) << "the hyperspace jump did not happen";
  EXPECT_GT(s.collisions, 0);
  EXPECT_GT(s.tilesPainted, 0);
  EXPECT_GT(s.copies, 0u);
  EXPECT_GT(s.score, 0);
  EXPECT_EQ(actual.size(), golden.checksums.size()) << "some checkpoints were never reached";

  // One line to paste over the table when the game itself is changed.
  std::string line = "{" + std::to_string(golden.depth) + ", {";
  for (const auto& [frame, sum] : actual) line += "{" + std::to_string(frame) + ", " + hex(sum) + "}, ";
  if (::testing::Test::HasFailure()) printf("actual: %s}},\n", line.c_str());
}

TEST(DemoGame, FramesAtEveryDepthMatchTheStoredChecksums) {
  for (const Golden& g : kGolden) playAndCompare(g);
}

// A second game in the same process draws the same frames as the first: no
// state of the plugin, the host or the stand-in outlives a runtime.
TEST(DemoGame, ASecondGameInTheSameProcessDrawsTheSameFrames) {
  playAndCompare(kGolden[0]);
  playAndCompare(kGolden[0]);
}

}  // namespace
