// What the headless demo writes: the animated GIF shows the frames of the
// window (exactly where a frame has at most 256 colours, as at depth 8; close
// to them at depth 32, its colours being chosen for each frame), the PNG is
// the last frame, and the README's picture, docs/demo.png, is the last frame
// of the default run.

#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/demo/game.h"

namespace {

using Frame = std::vector<host::Color>;  // 0x00RRGGBB, rows top to bottom

Frame windowPixels(host::Runtime& rt, HostObject window) {
  Frame f;
  const int32_t w = rt.windowWidth(window), h = rt.windowHeight(window);
  f.reserve(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) f.push_back(rt.windowPixel(window, x, y));
  return f;
}

// Every image of the file laid over the ones before, as a viewer shows it.
std::vector<Frame> decodeGif(const std::string& path, int& width, int& height) {
  std::vector<Frame> frames;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return frames;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot read " << path << ": " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return frames;
  }
  width = gif->SWidth;
  height = gif->SHeight;
  Frame canvas(size_t(width) * height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) {
      ADD_FAILURE() << "image " << i << " has no colour table";
      break;
    }
    EXPECT_GE(d.Left, 0);
    EXPECT_GE(d.Top, 0);
    EXPECT_LE(d.Left + d.Width, width);
    EXPECT_LE(d.Top + d.Height, height);
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[size_t(y) * d.Width + x];
        if (index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        canvas[size_t(d.Top + y) * width + d.Left + x] = host::Color(c.Red) << 16 | c.Green << 8 | c.Blue;
      }
    frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

int channelError(host::Color a, host::Color b, int shift) {
  return abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
}

TEST(DemoFiles, TheGifShowsTheFramesAndThePngTheLast) {
  struct Case {
    int depth;
    double meanError;  // per channel, at most (a fixed 216-colour cube errs by up to 25)
    int worstError;
  };
  for (const Case& c : {Case{8, 0, 0}, Case{32, 0.5, 12}}) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) /
        ("kv_demo_files_" + std::to_string(getpid()) + "_" + std::to_string(c.depth));  // runs may overlap
    std::filesystem::remove_all(dir);
    demo::HeadlessOptions options;
    options.frames = 60;
    options.depth = c.depth;
    options.outDir = dir.string();
    std::vector<Frame> shown;
    options.onFrame = [&](host::Runtime& rt, HostObject window, int frame) {
      if (frame % options.gifEvery == 0) shown.push_back(windowPixels(rt, window));
    };
    const demo::HeadlessResult result = demo::runHeadless(options);
    for (const std::string& p : result.game.problems) ADD_FAILURE() << p;
    ASSERT_EQ(result.gifFrames, int(shown.size()));

    int width = 0, height = 0;
    const std::vector<Frame> gif = decodeGif((dir / "demo.gif").string(), width, height);
    ASSERT_EQ(gif.size(), shown.size());
    ASSERT_EQ(width, demo::kViewWidth);
    ASSERT_EQ(height, demo::kViewHeight);
    double total = 0;
    int worst = 0;
    size_t samples = 0;
    for (size_t i = 0; i < gif.size(); ++i)
      for (size_t p = 0; p < gif[i].size(); ++p)
        for (int shift : {0, 8, 16}) {
          const int e = channelError(gif[i][p], shown[i][p], shift);
          total += e;
          worst = std::max(worst, e);
          ++samples;
        }
    EXPECT_LE(total / samples, c.meanError);
    EXPECT_LE(worst, c.worstError);

    host::Runtime rt;
    HostObject png = rt.loadPicture((dir / "demo.png").string());
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(rt.pictureWidth(png), width);
    ASSERT_EQ(rt.pictureHeight(png), height);
    int differ = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) differ += rt.picturePixel(png, x, y) != shown.back()[size_t(y) * width + x];
    EXPECT_EQ(differ, 0) << "pixels of demo.png that are not the last frame's";
    rt.unlock(png);
    std::filesystem::remove_all(dir);
  }
}

// The README shows docs/demo.png; it must be what `make` makes. When the game
// changes on purpose, copy out/demo.png over it.
TEST(DemoFiles, TheReadmePictureIsTheLastFrameOfTheDefaultRun) {
  const demo::HeadlessOptions defaults;
  EXPECT_EQ(defaults.depth, 32);
  demo::HeadlessOptions options;
  options.writeFiles = false;
  Frame last;
  options.onFrame = [&](host::Runtime& rt, HostObject window, int frame) {
    if (frame == options.frames) last = windowPixels(rt, window);
  };
  const demo::HeadlessResult result = demo::runHeadless(options);
  for (const std::string& p : result.game.problems) ADD_FAILURE() << p;
  ASSERT_EQ(last.size(), size_t(demo::kViewWidth) * demo::kViewHeight);

  host::Runtime rt;
  const std::string path = KV_SOURCE_DIR "/docs/demo.png";
  HostObject png = rt.loadPicture(path);
  ASSERT_NE(png, nullptr) << path;
  ASSERT_EQ(rt.pictureWidth(png), demo::kViewWidth);
  ASSERT_EQ(rt.pictureHeight(png), demo::kViewHeight);
  int differ = 0;
  for (int32_t y = 0; y < demo::kViewHeight; ++y)
    for (int32_t x = 0; x < demo::kViewWidth; ++x)
      differ += rt.picturePixel(png, x, y) != last[size_t(y) * demo::kViewWidth + x];
  EXPECT_EQ(differ, 0) << "pixels of " << path << " that are not the last frame's (copy out/demo.png over it)";
  rt.unlock(png);
}

}  // namespace
