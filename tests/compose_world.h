// A world for the composition tests, and what the control must show of it.
//
// The world: a backdrop picture repeated from world (0, 0); tiles drawn by
// a PaintTile handler after a rule of their column and row (some left alone,
// the others partly covered by a coloured shape); sprites whose pictures
// have white, transparent parts. The reference frame is computed here from
// the same rules, pixel by pixel, without any of the plugin's code: the
// background at each world point, then every attached sprite with a
// picture in ascending priority.
//
// Every colour is made of the levels 0, 51, ..., 255, which depths 8, 24 and
// 32 keep exactly; depth 16 keeps the top five bits of each channel.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "support/fixture.h"

namespace composetest {

using host::Color;

constexpr Color level(int r, int g, int b) { return Color(51 * r) << 16 | Color(51 * g) << 8 | Color(51 * b); }
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;

inline Color atDepth(Color c, int depth) {
  if (depth != 16) return c;
  Color out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const Color k = (c >> shift & 0xFF) >> 3;
    out |= (k << 3 | k >> 2) << shift;
  }
  return out;
}

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t posMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }
inline bool sameRect(const KvBlitRecord& r, int x, int y, int width, int height) {
  return r.x == x && r.y == y && r.width == width && r.height == height;
}

// A sprite as the test knows it.
struct SpriteState {
  HostObject object = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t priority = 0;
  int picture = -1;  // index into the world's pictures; -1: none
  bool attached = false;
};

// The fixture of the composition tests: the world's pictures and rules, the
// reference frame, and the comparison with a window's framebuffer.
class WorldFixture : public kvtest::Fixture {
 protected:
  // ---- Backdrop -----------------------------------------------------------
  // A backdrop of width x height whose every pixel differs from its
  // neighbours, so that any offset shows.
  HostObject makeBackdrop(int32_t width, int32_t height) {
    backdropWidth_ = width;
    backdropHeight_ = height;
    backdrop_ = patternPicture(width, height, [](int32_t x, int32_t y) { return backdropColor(x, y); });
    return backdrop_;
  }
  static Color backdropColor(int32_t x, int32_t y) { return level(x % 6, y % 6, (x / 6 + y / 6) % 5); }
  // No backdrop: the background keeps a new bitmap's black where no tile is drawn.
  void noBackdrop() { backdrop_ = nullptr; }

  // ---- Tiles --------------------------------------------------------------
  // Kind 0 is left alone; kinds 1 to 3 draw a shape of their own. A tile's
  // kind follows a rule unless the test has set it (then repainted it).
  int tileKind(int64_t column, int64_t row) const {
    auto it = tileOverrides_.find({column, row});
    if (it != tileOverrides_.end()) return it->second;
    return tilesOn_ ? int(posMod(column + 3 * row + column * row, 4)) : 0;
  }
  void setTileKind(int32_t column, int32_t row, int kind) { tileOverrides_[{column, row}] = kind; }
  void tilesOff() { tilesOn_ = false; }
  // Every tile back to the rule.
  void resetTiles() { tileOverrides_.clear(); }
  struct Shape {
    int32_t x, y, width, height;
  };
  static Shape tileShape(int kind) {
    switch (kind) {
      case 1: return {8, 8, 48, 48};
      case 2: return {0, 0, 64, 24};
      default: return {20, 0, 24, 64};
    }
  }
  static Color tileColor(int kind, int64_t column, int64_t row) {
    return level(int(kind + posMod(column, 3)) % 6, int(2 * kind + posMod(row, 4)) % 6, (3 * kind) % 6);
  }
  // Installs the handler that draws the tiles by the rule, counting its calls.
  void drawTiles(HostObject surface) {
    rt().onPaintTile(surface, [this](HostObject, HostObject g, int32_t column, int32_t row) {
      ++tileCalls;
      const int kind = tileKind(column, row);
      if (kind == 0) return;
      const Shape s = tileShape(kind);
      rt().setForeColor(g, tileColor(kind, column, row));
      rt().fillRect(g, s.x, s.y, s.width, s.height);
    });
  }
  int tileCalls = 0;

  // The background at a world point (32-bit world, wrapping).
  Color backgroundAt(int32_t wx, int32_t wy) const {
    const int64_t column = floorDiv(wx, 64);
    const int64_t row = floorDiv(wy, 64);
    const int kind = tileKind(column, row);
    if (kind != 0) {
      const Shape s = tileShape(kind);
      const int64_t lx = wx - column * 64;
      const int64_t ly = wy - row * 64;
      if (lx >= s.x && lx < s.x + s.width && ly >= s.y && ly < s.y + s.height) return tileColor(kind, column, row);
    }
    if (!backdrop_) return kBlack;
    return backdropColor(int32_t(posMod(wx, backdropWidth_)), int32_t(posMod(wy, backdropHeight_)));
  }

  // ---- Sprite pictures ----------------------------------------------------
  // A picture of the given pixels (white is transparent); its index.
  int addPicture(int32_t width, int32_t height, const std::function<Color(int32_t x, int32_t y)>& color) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) pic.pixels.push_back(color(x, y));
    pic.object = patternPicture(width, height, [&](int32_t x, int32_t y) { return pic.pixels[size_t(y * width + x)]; });
    pictures_.push_back(std::move(pic));
    return int(pictures_.size()) - 1;
  }
  int addSolid(int32_t width, int32_t height, Color color) {
    return addPicture(width, height, [color](int32_t, int32_t) { return color; });
  }
  // The colour of picture p, of either kind.
  static Color pictureColor(int p) {
    static const Color colors[] = {level(5, 0, 0), level(0, 5, 0), level(0, 0, 5), level(5, 5, 0),
                                   level(5, 0, 5), level(0, 5, 5), level(5, 3, 0), level(3, 0, 5)};
    return colors[p % 8];
  }
  // Pictures 0 .. count-1 of the framed kind: picture p is a coloured frame
  // three pixels wide with a black diagonal, white (transparent) inside and
  // at two corners, (12 + 7p) x (10 + 5p).
  void makePictures(int count) {
    for (int p = 0; p < count; ++p) {
      const int32_t w = 12 + 7 * p;
      const int32_t h = 10 + 5 * p;
      const Color c = pictureColor(p);
      addPicture(w, h, [&](int32_t x, int32_t y) {
        const bool corner = (x == 0 && y == 0) || (x == w - 1 && y == h - 1);
        const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
        return corner ? kWhite : x == y ? kBlack : frame ? c : kWhite;
      });
    }
  }
  // Pictures 0 .. count-1 of the blotchy kind: mostly opaque, with white
  // (transparent) holes in a diagonal pattern and at the corners; picture p
  // is (16 + 8p) x (14 + 6p).
  void makeBlotchyPictures(int count) {
    for (int p = 0; p < count; ++p) {
      const int32_t w = 16 + 8 * p;
      const int32_t h = 14 + 6 * p;
      const Color c = pictureColor(p);
      addPicture(w, h, [&](int32_t x, int32_t y) {
        const bool corner = (x < 2 && y < 2) || (x >= w - 2 && y >= h - 2);
        const bool hole = (x / 4 + y / 4) % 3 == 0 && x > 3 && y > 3;
        return corner || hole ? kWhite : (x + y) % 7 == 0 ? level(1, 1, 1) : c;
      });
    }
  }
  HostObject picture(int p) const { return p < 0 ? nullptr : pictures_[size_t(p)].object; }
  int32_t pictureWidth(int p) const { return pictures_[size_t(p)].width; }
  int32_t pictureHeight(int p) const { return pictures_[size_t(p)].height; }

  // ---- The reference frame ------------------------------------------------
  // What a control of width x height scrolled to (scrollX, scrollY) shows:
  // the background, then the attached sprites with a picture in ascending
  // priority (the caller keeps their priorities distinct).
  std::vector<Color> expectedFrame(int32_t scrollX, int32_t scrollY, int32_t width, int32_t height,
                                   const std::deque<SpriteState>& sprites) const {
    std::vector<Color> frame(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        frame[size_t(y) * size_t(width) + size_t(x)] =
            backgroundAt(wrap32(int64_t(scrollX) + x), wrap32(int64_t(scrollY) + y));
    std::vector<const SpriteState*> shown;
    for (const SpriteState& s : sprites)
      if (s.attached && s.picture >= 0) shown.push_back(&s);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const SpriteState* a, const SpriteState* b) { return a->priority < b->priority; });
    for (const SpriteState* s : shown) {
      const Picture& pic = pictures_[size_t(s->picture)];
      const int64_t sx = wrap32(int64_t(s->x) - scrollX);
      const int64_t sy = wrap32(int64_t(s->y) - scrollY);
      for (int32_t py = 0; py < pic.height; ++py) {
        const int64_t y = sy + py;
        if (y < 0 || y >= height) continue;
        for (int32_t px = 0; px < pic.width; ++px) {
          const int64_t x = sx + px;
          const Color c = pic.pixels[size_t(py * pic.width + px)];
          if (x >= 0 && x < width && c != kWhite) frame[size_t(y * width + x)] = c;
        }
      }
    }
    return frame;
  }

  // Whether the window shows `expected` (at `depth`) in the rectangle of
  // the control at (left, top).
  ::testing::AssertionResult showsFrame(HostObject window, int32_t left, int32_t top, int32_t width, int32_t height,
                                        const std::vector<Color>& expected, int depth) {
    int wrong = 0;
    std::ostringstream first;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const Color want = atDepth(expected[size_t(y) * size_t(width) + size_t(x)], depth);
        const Color got = rt().windowPixel(window, left + x, top + y);
        if (got != want && wrong++ == 0)
          first << "first at screen (" << x << ", " << y << "): 0x" << std::hex << got << " instead of 0x" << want
                << std::dec;
      }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first.str();
  }

  // Writes the expected frame as a PNG (for a person to look at).
  void saveFrame(const std::vector<Color>& frame, int32_t width, int32_t height, int depth, const std::string& path) {
    HostObject p = rt().newPicture(width, height, 32);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        rt().setPicturePixel(p, x, y, atDepth(frame[size_t(y) * size_t(width) + size_t(x)], depth));
    rt().savePicturePng(p, path);
    rt().unlock(p);
  }

  // ---- A scene on one surface ---------------------------------------------
  // A surface of width x height over a window of its size at `depth`, with
  // the world's tiles (and the backdrop, when one was made) and a NextFrame
  // handler that runs onFrame; no buffers yet.
  void open(int32_t width = 256, int32_t height = 192, int depth = 8) {
    width_ = width;
    height_ = height;
    depth_ = depth;
    auto [w, s] = surfaceWindow(width, height, [this](HostObject control) {
      drawTiles(control);
      rt().onNextFrame(control, [this](HostObject c) {
        if (onFrame) onFrame(c);
      });
    });
    window_ = w;
    surface_ = s;
    rt().set(surface_, "Depth", depth);
    if (backdrop_) rt().setObject(surface_, "Backdrop", backdrop_);
  }
  // What the surface's NextFrame handler does, when a test sets it (the
  // handler is installed as the surface opens, as an application's is).
  std::function<void(HostObject control)> onFrame;
  // A new sprite through NewSprite (priority above all others).
  SpriteState& add(int p, int32_t x, int32_t y) {
    SpriteState s;
    s.object = hold(rt().callObject(surface_, "NewSprite", {ref(picture(p)), x, y}));
    s.x = x;
    s.y = y;
    s.picture = p;
    s.attached = true;
    s.priority = int32_t(rt().get(s.object, "Priority"));
    sprites_.push_back(s);
    return sprites_.back();
  }
  void move(SpriteState& s, int32_t x, int32_t y) {
    rt().set(s.object, "X", x);
    rt().set(s.object, "Y", y);
    s.x = x;
    s.y = y;
  }
  void setPriority(SpriteState& s, int32_t p) {
    rt().set(s.object, "Priority", p);
    s.priority = p;
  }
  void setPicture(SpriteState& s, int p) {
    rt().setObject(s.object, "Image", picture(p));
    s.picture = p;
  }
  void close(SpriteState& s) {
    rt().call(s.object, "Close");
    s.attached = false;
    s.picture = -1;
  }
  void update() { rt().call(surface_, "Update"); }
  void scroll(int32_t dx, int32_t dy) { rt().call(surface_, "Scroll", {dx, dy}); }
  int32_t scrollX() { return int32_t(rt().get(surface_, "ScrollX")); }
  int32_t scrollY() { return int32_t(rt().get(surface_, "ScrollY")); }
  // Whether the window shows the world with the sprites as the test knows them.
  ::testing::AssertionResult showsWorld() {
    return showsFrame(window_, 0, 0, width_, height_, expectedFrame(scrollX(), scrollY(), width_, height_, sprites_),
                      depth_);
  }
  // Records the copies that reach the window from now on.
  void watch() {
    kvWatchBitmap(rt().windowBitmap(window_));
    kvClearWatchedBlits();
  }
  std::vector<KvBlitRecord> copies() {
    std::vector<KvBlitRecord> out;
    for (int i = 0; i < kvWatchedBlitCount(); ++i) out.push_back(kvWatchedBlit(i));
    return out;
  }

  HostObject window_ = nullptr;
  HostObject surface_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int depth_ = 8;
  std::deque<SpriteState> sprites_;  // references stay valid as sprites are added

 private:
  struct Picture {
    HostObject object = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color> pixels;
  };
  std::vector<Picture> pictures_;
  HostObject backdrop_ = nullptr;
  int32_t backdropWidth_ = 1;
  int32_t backdropHeight_ = 1;
  bool tilesOn_ = true;
  std::map<std::pair<int64_t, int64_t>, int> tileOverrides_;
};

}  // namespace composetest
