// When the engine's frame is not the scene's frame: the window and the
// reference frame as PNG files, a picture of where they differ, and a
// description of the differing pixels that names what should be there (the
// backdrop, a tile, a sprite), so the owner of the faulty piece sees it.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/scene_model.h"
#include "host/host.h"

namespace scenes {

inline std::string hex(uint32_t v, int digits = 6) {
  char buf[16];
  snprintf(buf, sizeof buf, "%0*x", digits, v);
  return buf;
}

inline std::string describeLayer(const Layer& l, const std::vector<Mover>& screen, int32_t x, int32_t y,
                                 int32_t scrollX, int32_t scrollY) {
  if (l.sprite >= 0) {
    const Mover& m = screen[size_t(l.sprite)];
    return "sprite " + std::to_string(l.sprite) + " (picture " + std::to_string(l.sprite % 8) + ", its pixel " +
           std::to_string(x - m.x) + "," + std::to_string(y - m.y) + ")";
  }
  const int32_t wx = scrollX + x, wy = scrollY + y;
  if (l.tile == 0) return "backdrop (pattern pixel " + std::to_string(wx & 31) + "," + std::to_string(wy & 31) + ")";
  return "tile kind " + std::to_string(l.tile) + " of cell " + std::to_string(wx >> 6) + "," + std::to_string(wy >> 6) +
         " (its pixel " + std::to_string(wx & 63) + "," + std::to_string(wy & 63) + ")";
}

// A 640 x 480 host picture holding `color(x, y)`, saved as PNG.
template <class F>
bool savePicture(host::Runtime& rt, const std::string& path, F color) {
  HostObject p = rt.newPicture(kViewWidth, kViewHeight, 32);
  if (!p) return false;
  for (int32_t y = 0; y < kViewHeight; ++y)
    for (int32_t x = 0; x < kViewWidth; ++x) rt.setPicturePixel(p, x, y, color(x, y));
  const bool ok = rt.savePicturePng(p, path);
  rt.unlock(p);
  return ok;
}

// Writes <stem>-engine.png, <stem>-reference.png and <stem>-diff.png (the
// differing pixels red over the reference darkened) and prints what differs.
inline void reportWrongFrame(host::Runtime& rt, HostObject window, const Frame& want, const std::vector<Mover>& screen,
                             int32_t scrollX, int32_t scrollY, int depth, const std::string& stem) {
  std::filesystem::create_directories(std::filesystem::path(stem).parent_path());
  struct Diff {
    int32_t x, y;
    uint32_t got;
  };
  std::vector<Diff> diffs;
  int32_t x0 = kViewWidth, y0 = kViewHeight, x1 = -1, y1 = -1;
  int onSprite = 0, onTile = 0, onBackdrop = 0, gotBackground = 0;
  for (int32_t y = 0; y < kViewHeight; ++y)
    for (int32_t x = 0; x < kViewWidth; ++x) {
      const size_t at = size_t(y) * kViewWidth + size_t(x);
      const uint32_t got = rt.windowPixel(window, x, y) & 0xFFFFFF;
      if (got == packed(want.pixels[at])) continue;
      diffs.push_back({x, y, got});
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      const Layer& l = want.layers[at];
      (l.sprite >= 0 ? onSprite : l.tile ? onTile : onBackdrop)++;
      const Rgb background = atDepth(backgroundAt(scrollX + x, scrollY + y), depth);
      if (l.sprite >= 0 && got == packed(background)) ++gotBackground;
    }
  fprintf(stderr, "  %zu of %d pixels differ, within x %d..%d, y %d..%d (view; world = view + %d,%d)\n", diffs.size(),
          kViewWidth * kViewHeight, x0, x1, y0, y1, scrollX, scrollY);
  fprintf(stderr,
          "  where the reference shows: a sprite %d (of them %d show the background instead), a tile %d, "
          "the backdrop %d\n",
          onSprite, gotBackground, onTile, onBackdrop);
  const size_t samples = std::min<size_t>(diffs.size(), 12);
  for (size_t k = 0; k < samples; ++k) {
    // Spread the samples over the list so that they show more than one place.
    const Diff& d = diffs[k * diffs.size() / samples];
    const size_t at = size_t(d.y) * kViewWidth + size_t(d.x);
    fprintf(stderr, "    (%d,%d): window #%s, reference #%s = %s\n", d.x, d.y, hex(d.got).c_str(),
            hex(packed(want.pixels[at])).c_str(),
            describeLayer(want.layers[at], screen, d.x, d.y, scrollX, scrollY).c_str());
  }
  const bool saved =
      rt.saveWindowPng(window, stem + "-engine.png") &&
      savePicture(rt, stem + "-reference.png",
                  [&](int32_t x, int32_t y) { return packed(want.pixels[size_t(y) * kViewWidth + size_t(x)]); }) &&
      savePicture(rt, stem + "-diff.png", [&](int32_t x, int32_t y) -> host::Color {
        const size_t at = size_t(y) * kViewWidth + size_t(x);
        const uint32_t ref = packed(want.pixels[at]);
        if ((rt.windowPixel(window, x, y) & 0xFFFFFF) != ref) return 0xFF0000;
        return (ref >> 2) & 0x3F3F3F;
      });
  fprintf(stderr, "  frames written: %s-{engine,reference,diff}.png%s%s\n", stem.c_str(),
          saved ? "" : " (FAILED to write: ", saved ? "" : (rt.lastError() + ")").c_str());
}

}  // namespace scenes
