// The benchmark scenes as plain data and arithmetic, without any of the
// engine's code: the random numbers, the sprites and their motion, the
// background and sprite pixels, a reference renderer of a whole frame at a
// given depth, and a pair counter for the collision scenes. The benchmark
// drives the engine with the same motion and checks the engine's frames
// against this model; the model itself is checked against the published
// checksums and pair counts before anything is timed.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <array>
#include <vector>

namespace scenes {

constexpr int32_t kViewWidth = 640;
constexpr int32_t kViewHeight = 480;
constexpr int32_t kSpriteSize = 32;
constexpr int32_t kTileSize = 64;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

constexpr uint32_t packed(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  int32_t next(uint32_t n) {
    s_ = 1664525u * s_ + 1013904223u;
    return int32_t((s_ >> 8) % n);
  }

 private:
  uint32_t s_;
};

struct Scene {
  const char* name;
  int sprites;
  uint32_t seed;
  int32_t xmax, ymax;          // motion bounds of a sprite's top-left corner
  int moverEvery;              // sprite i moves iff i % moverEvery == 0
  int frames;                  // S: frames 1..F after frame 0; C: passes 0..F-1
  int32_t scrollDx, scrollDy;  // per frame
  bool collision;              // a C scene: sprites in world coordinates, pairs counted
  uint32_t crc8, crc16;        // checksum of frame F (depth 8/24/32, depth 16)
  int pairsFirst, pairsSum;    // C scenes: pairs at frame 0 and over all passes
};

inline const std::array<Scene, 5>& allScenes() {
  static const std::array<Scene, 5> kScenes = {{
      {"S1", 500, 1, 608, 448, 20, 1000, 0, 0, false, 0x2971ac30u, 0xa05ba781u, 0, 0},
      {"S2", 1000, 2, 608, 448, 1, 1000, 0, 0, false, 0x6226124fu, 0x302a7255u, 0, 0},
      {"S3", 200, 3, 608, 448, 1, 1000, 3, 2, false, 0x9c9ae629u, 0x7060afc3u, 0, 0},
      {"C1-300", 300, 4, 1968, 1968, 1, 20, 0, 0, true, 0, 0, 21, 516},
      {"C1-1000", 1000, 5, 1968, 1968, 1, 10, 0, 0, true, 0, 0, 366, 3586},
  }};
  return kScenes;
}

struct Mover {
  int32_t x, y, vx, vy;
};

inline std::vector<Mover> initialMovers(const Scene& s) {
  Lcg rng(s.seed);
  std::vector<Mover> out;
  for (int i = 0; i < s.sprites; ++i) {
    Mover m;
    m.x = rng.next(uint32_t(s.xmax + 1));
    m.y = rng.next(uint32_t(s.ymax + 1));
    m.vx = rng.next(3) + 1;
    if (rng.next(2) == 1) m.vx = -m.vx;
    m.vy = rng.next(3) + 1;
    if (rng.next(2) == 1) m.vy = -m.vy;
    out.push_back(m);
  }
  return out;
}

inline bool moves(const Scene& s, int i) { return i % s.moverEvery == 0; }

inline void stepAxis(int32_t& p, int32_t& v, int32_t max) {
  p += v;
  if (p < 0) {
    p = -p;
    v = -v;
  } else if (p > max) {
    p = 2 * max - p;
    v = -v;
  }
}

inline void step(const Scene& s, Mover& m) {
  stepAxis(m.x, m.vx, s.xmax);
  stepAxis(m.y, m.vy, s.ymax);
}

inline void stepAll(const Scene& s, std::vector<Mover>& movers) {
  for (size_t i = 0; i < movers.size(); ++i)
    if (moves(s, int(i))) step(s, movers[i]);
}

// ---- Pixels -----------------------------------------------------------------

inline int tileKind(int64_t column, int64_t row) {
  if (column < 0 || row < 0) return 0;  // outside the scenes' worlds: backdrop only
  return int((column + 3 * row + column * row) % 4);
}

inline Rgb backdropAt(int32_t x, int32_t y) {  // x, y: 0..31
  return {uint8_t((x >> 3) * 51), uint8_t((y >> 3) * 51), 153};
}

inline Rgb tilePixel(int kind, int32_t x, int32_t y) {  // kind 1..3, x, y: 0..63
  static const Rgb a[3] = {{204, 102, 51}, {51, 153, 102}, {102, 102, 204}};
  static const Rgb b[3] = {{153, 51, 0}, {0, 102, 51}, {51, 51, 153}};
  if (x == y) return {0, 0, 0};
  return ((x >> 3) + (y >> 3)) & 1 ? b[kind - 1] : a[kind - 1];
}

inline Rgb backgroundAt(int32_t wx, int32_t wy) {  // world point, wx, wy >= 0
  const int kind = tileKind(wx >> 6, wy >> 6);
  if (kind == 0) return backdropAt(wx & 31, wy & 31);
  return tilePixel(kind, wx & 63, wy & 63);
}

inline bool spriteOpaque(int32_t x, int32_t y) {
  return (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 900;
}

constexpr Rgb kWhite = {255, 255, 255};

// Picture p's pixel, white where transparent.
inline Rgb spritePixel(int p, int32_t x, int32_t y) {
  static const Rgb c[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                           {255, 0, 255}, {0, 255, 255}, {255, 153, 0}, {153, 0, 255}};
  if (!spriteOpaque(x, y)) return kWhite;
  return x == y ? Rgb{0, 0, 0} : c[p % 8];
}

// Depths 8, 24 and 32 keep every colour of the scenes; 16 keeps 5 bits.
inline Rgb atDepth(Rgb c, int depth) {
  if (depth != 16) return c;
  auto round = [](uint8_t v) { return uint8_t((v >> 3) << 3 | (v >> 3) >> 2); };
  return {round(c.r), round(c.g), round(c.b)};
}

// ---- Reference frames --------------------------------------------------------

// What the source of a pixel is in a reference frame.
struct Layer {
  int sprite = -1;  // -1: background
  int tile = 0;     // the background's tile kind (0: backdrop)
};

struct Frame {
  std::vector<Rgb> pixels;    // kViewWidth x kViewHeight, rows top-down
  std::vector<Layer> layers;  // what each pixel shows
};

// The frame of view origin (scrollX, scrollY) with the sprites at `screen`
// (top-left corners in view coordinates), sprite i over every j < i.
inline Frame renderFrame(const std::vector<Mover>& screen, int32_t scrollX, int32_t scrollY, int depth) {
  Frame f;
  f.pixels.resize(size_t(kViewWidth) * kViewHeight);
  f.layers.resize(f.pixels.size());
  for (int32_t y = 0; y < kViewHeight; ++y)
    for (int32_t x = 0; x < kViewWidth; ++x) {
      const size_t at = size_t(y) * kViewWidth + size_t(x);
      f.pixels[at] = backgroundAt(scrollX + x, scrollY + y);
      f.layers[at].tile = tileKind((scrollX + x) >> 6, (scrollY + y) >> 6);
    }
  for (size_t i = 0; i < screen.size(); ++i) {
    for (int32_t py = 0; py < kSpriteSize; ++py) {
      const int32_t y = screen[i].y + py;
      if (y < 0 || y >= kViewHeight) continue;
      for (int32_t px = 0; px < kSpriteSize; ++px) {
        const int32_t x = screen[i].x + px;
        if (x < 0 || x >= kViewWidth || !spriteOpaque(px, py)) continue;
        const size_t at = size_t(y) * kViewWidth + size_t(x);
        f.pixels[at] = spritePixel(int(i), px, py);
        f.layers[at].sprite = int(i);
      }
    }
  }
  for (Rgb& c : f.pixels) c = atDepth(c, depth);
  return f;
}

inline uint32_t checksum(const std::vector<Rgb>& pixels) {
  static_assert(sizeof(Rgb) == 3);
  uLong crc = crc32(0, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(pixels.data()), uInt(pixels.size() * sizeof(Rgb)));
  return uint32_t(crc);
}

// ---- Collisions ---------------------------------------------------------------

// Whether two circle sprites whose corners lie (dx, dy) apart share an
// opaque pixel, for |dx|, |dy| < 32.
class OverlapTable {
 public:
  OverlapTable() {
    for (int32_t dy = -31; dy <= 31; ++dy)
      for (int32_t dx = -31; dx <= 31; ++dx) hit_[index(dx, dy)] = scan(dx, dy);
  }
  bool collide(int32_t dx, int32_t dy) const {
    if (dx <= -kSpriteSize || dx >= kSpriteSize || dy <= -kSpriteSize || dy >= kSpriteSize) return false;
    return hit_[index(dx, dy)];
  }

 private:
  static size_t index(int32_t dx, int32_t dy) { return size_t(dy + 31) * 63 + size_t(dx + 31); }
  static bool scan(int32_t dx, int32_t dy) {
    for (int32_t y = 0; y < kSpriteSize; ++y)
      for (int32_t x = 0; x < kSpriteSize; ++x) {
        const int32_t bx = x - dx, by = y - dy;
        if (bx < 0 || by < 0 || bx >= kSpriteSize || by >= kSpriteSize) continue;
        if (spriteOpaque(x, y) && spriteOpaque(bx, by)) return true;
      }
    return false;
  }
  std::array<bool, 63 * 63> hit_{};
};

inline int countPairs(const std::vector<Mover>& world) {
  static const OverlapTable table;
  int pairs = 0;
  for (size_t i = 0; i < world.size(); ++i)
    for (size_t j = i + 1; j < world.size(); ++j)
      pairs += table.collide(world[j].x - world[i].x, world[j].y - world[i].y);
  return pairs;
}

}  // namespace scenes
