// The README's first example, apps/hello, run as a person runs it: it must
// end well, say what it did and nothing else (no host error on stderr), and
// leave a PNG of its last frame showing the backdrop, the balls and the
// paddle.

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "support/windows_skip.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace {

struct Output {
  int status = -1;
  std::string text;  // stdout and stderr
};

Output run(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out.text += buffer;
  out.status = pclose(pipe);
  return out;
}

TEST(Hello, RunsSaysWhatItDidAndWritesItsLastFrame) {
  const std::string png = ::testing::TempDir() + "kv_hello_test.png";
  remove(png.c_str());
#ifdef _WIN32
  const Output out = run("bin\\" KV_HELLO_FILE " " + png);
#else
  const Output out = run("bin/" KV_HELLO_FILE " '" + png + "'");
#endif
  EXPECT_EQ(out.status, 0) << out.text;
  // The frame count comes from NextFrame, the collisions from Collision: the
  // same on every machine, since the balls move a fixed step each frame.
  EXPECT_EQ(out.text, "kv-hello: 120 frames, collisions: 1, wrote " + png + "\n");

  KV_NEEDS_PNG_READER();
  host::Runtime rt;
  HostObject p = rt.loadPicture(png);
  ASSERT_NE(p, nullptr) << png;
  ASSERT_EQ(rt.pictureWidth(p), 320);
  ASSERT_EQ(rt.pictureHeight(p), 240);
  int ball = 0, paddle = 0, backdrop = 0, grid = 0, other = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) switch (rt.picturePixel(p, x, y)) {
        case 0xE04020: ++ball; break;
        case 0x40C040: ++paddle; break;
        case 0x203060: ++backdrop; break;
        case 0xFFFFFF: ++grid; break;
        default: ++other;
      }
  rt.unlock(p);
  remove(png.c_str());
  // Each ball shows its 18 x 18 middle (its white border is transparent)
  // unless two overlap; the paddle is all colour.
  EXPECT_GT(ball, 18 * 18);
  EXPECT_LE(ball, 3 * 18 * 18);
  EXPECT_EQ(paddle, 48 * 8);
  EXPECT_GT(backdrop, 320 * 240 / 2);
  EXPECT_GT(grid, 0) << "the backdrop's white border is not transparent: a backdrop has no mask";
  EXPECT_EQ(other, 0);
}

}  // namespace
