/*
 * Draws the game's sprites, lettering and backdrops into fresh host pictures, with integer
 * arithmetic throughout. Each picture function opens a Pen, paints its shapes from back to front
 * and returns pen.take(), so the picture's lock passes to the caller while the pen gives back the
 * graphics. Shapes that turn are built as points in sixteenths of a pixel and filled by
 * Canvas::polygon. Art::make fills the handles and must run before they are used; eachPicture then
 * walks the same handles for release and pictureCount.
 */
#include "apps/demo/art.h"

#include <initializer_list>
#include <vector>

#include "apps/demo/canvas.h"
#include "apps/demo/fixed.h"

namespace demo {
namespace {

// Points given in whole pixels around a centre, turned by `angle` (64 to a
// turn, clockwise) and scaled by num / den, in sixteenths of a pixel.
std::vector<Point> turned(std::initializer_list<Point> local, int angle, int cx, int cy, int num = 1, int den = 1) {
  // Sine and cosine carry a factor of 1024, divided out after the rotation. With y growing
  // downwards the turn is clockwise: at angle 16 (s = 1024, c = 0) the ship's nose (0, -14)
  // becomes (224, 0) in sixteenths, 14 pixels to the right of the centre.
  const int s = sin64(angle), c = cos64(angle);
  std::vector<Point> out;
  for (const Point& p : local) {
    // Multiplying by 16 and num before dividing by den keeps fractions of a pixel: a local 3 at
    // scale 1 / 2 gives 24 sixteenths, or 1.5 pixels. den must not be zero.
    const int64_t x = int64_t(p.x) * 16 * num / den, y = int64_t(p.y) * 16 * num / den;
    out.push_back({cx * 16 + int((x * c - y * s) / 1024), cy * 16 + int((x * s + y * c) / 1024)});
  }
  return out;
}

enum class Flame { None, Thrust, Warp };

// Later shapes cover earlier ones, so the flame comes first and the hull hides its base. The
// points describe a ship with its nose up and (0, 0) at its centre; num / den shrinks them for the
// small icon.
void drawShip(Canvas& c, int heading, Flame flame, int centre, int num, int den) {
  // Heading steps become angle steps: heading 4 of 16 gives 16, a quarter turn to the right.
  const int a = heading * 64 / kHeadings;
  auto part = [&](std::initializer_list<Point> pts, host::Color fill) {
    c.color(fill);
    c.polygon(turned(pts, a, centre, centre, num, den));
  };
  if (flame == Flame::Thrust) {
    // Points may reach past the picture: with centre 16 and heading 0 the tip at y = 16 falls on
    // row 32, and polygon stops at row 31.
    part({{-3, 10}, {3, 10}, {0, 16}}, 0xFF9900);
    part({{-2, 10}, {2, 10}, {0, 14}}, 0xFFFF33);
  } else if (flame == Flame::Warp) {
    part({{-4, 10}, {4, 10}, {0, 16}}, 0x3399FF);
    part({{-2, 10}, {2, 10}, {0, 15}}, 0x99CCFF);
    part({{-12, 11}, {-11, 11}, {-11, 16}, {-12, 16}}, 0x66CCFF);
    part({{11, 11}, {12, 11}, {12, 16}, {11, 16}}, 0x66CCFF);
  }
  const std::initializer_list<Point> hull = {{0, -14}, {4, -4}, {6, 2},    {12, 8},  {12, 12}, {5, 9},
                                             {0, 11},  {-5, 9}, {-12, 12}, {-12, 8}, {-6, 2},  {-4, -4}};
  part(hull, 0xCCCCCC);
  // part leaves its fill behind as the drawing colour, so the outline has to set its own.
  c.color(0x666666);
  c.outline(turned(hull, a, centre, centre, num, den));
  part({{-12, 8}, {-12, 12}, {-8, 11}, {-8, 6}}, 0xCC3333);
  part({{12, 8}, {12, 12}, {8, 11}, {8, 6}}, 0xCC3333);
  part({{0, -9}, {2, -4}, {0, -2}, {-2, -4}}, 0x33CCFF);
}

HostObject shipPicture(host::Runtime& rt, int heading, Flame flame) {
  Pen pen(rt, kShipSize, kShipSize);
  drawShip(pen.canvas(), heading, flame, kShipSize / 2, 1, 1);
  return pen.take();
}

// One palette per rock shape, so the two shapes differ in colour as well as in outline.
struct RockColors {
  host::Color dark, body, light, crater;
};
constexpr RockColors kRockColors[kRockShapes] = {{0x663300, 0x996633, 0xCC9966, 0x663333},
                                                 {0x333333, 0x999999, 0xCCCCCC, 0x666666}};

HostObject rockPicture(host::Runtime& rt, int size, int shape, int frame) {
  const int pixels = kRockPixels[size], centre = pixels / 2;
  const int radius[kRockSizes] = {22, 14, 7};
  const int corners[kRockSizes] = {12, 10, 8};
  const int r = radius[size], n = corners[size];
  // The seed leaves out the frame on purpose: all eight frames of a rock draw the same random
  // numbers and differ just by the angle added below. A draw that depended on the frame would make
  // the rock change shape as it turns.
  Random rng(mix(size, shape, 0x5EED));
  std::vector<int> radii, angles;
  for (int k = 0; k < n; ++k) {
    // Each corner lies at 72 to 100 percent of the radius and is nudged by at most one angle step.
    // Corners are at least five steps apart before that, so they stay in order and the outline
    // does not cross itself.
    radii.push_back(r * rng.range(72, 100) / 100);
    angles.push_back(k * 64 / n + rng.range(-1, 1) + frame * 64 / kRockFrames);
  }
  auto outline = [&](int percent, int dx, int dy) {
    std::vector<Point> pts;
    for (int k = 0; k < n; ++k) {
      // Radius times percent times sine carries a factor of 100 * 1024, hence the 102400. A radius
      // of 22 at 100 percent and angle 16 gives 2200 * 1024 * 16 / 102400 = 352 sixteenths, which
      // is 22 pixels. Angle 0 points up.
      const int d = radii[k] * percent;  // hundredths of a pixel
      pts.push_back({(centre + dx) * 16 + d * sin64(angles[k]) * 16 / 102400,
                     (centre + dy) * 16 - d * cos64(angles[k]) * 16 / 102400});
    }
    return pts;
  };
  const RockColors& col = kRockColors[shape];
  Pen pen(rt, pixels, pixels);
  Canvas& c = pen.canvas();
  // Three nested copies of the outline, the inner two shifted up and left, leave a dark rim at the
  // lower right. The shifts do not depend on the frame, so the light seems to stay put while the
  // rock turns.
  c.color(col.dark);
  c.polygon(outline(100, 0, 0));
  c.color(col.body);
  c.polygon(outline(86, -1, -1));
  c.color(col.light);
  c.polygon(outline(40, -r / 4, -r / 4));
  // Two craters on the big rock, one on the medium and none on the small.
  const int craters = kRockSizes - 1 - size;
  for (int k = 0; k < craters; ++k) {
    // The crater takes the same frame angle as the corners, so it travels with the surface. These
    // draws follow the corner draws; changing the number of corners would move the craters too.
    const int a = rng.range(0, 63) + frame * 64 / kRockFrames, d = r * rng.range(25, 55) / 100;
    const int cr = r / 6 + 1;
    const int x = centre + d * sin64(a) / 1024, y = centre - d * cos64(a) / 1024;
    c.color(col.crater);
    c.disc(x, y, cr);
    c.color(col.dark);
    c.rect(x - cr / 2, y - cr / 2, 1 + cr / 2, 1 + cr / 2);
  }
  return pen.take();
}

HostObject saucerPicture(host::Runtime& rt, int frame) {
  Pen pen(rt, kSaucerWidth, kSaucerHeight);
  Canvas& c = pen.canvas();
  c.color(0x66CCFF);
  c.disc(20, 10, 7);
  c.color(0xCCFFFF);
  c.rect(16, 6, 2, 2);
  // An ellipse 19 pixels by 6 about (20, 15), made of 32 points two angle steps apart. Filled
  // after the dome, it covers the dome's lower part.
  std::vector<Point> body;
  for (int k = 0; k < 32; ++k)
    body.push_back({20 * 16 + 19 * sin64(k * 2) * 16 / 1024, 15 * 16 + 6 * cos64(k * 2) * 16 / 1024});
  c.color(0x999999);
  c.polygon(body);
  c.color(0x666666);
  c.rect(5, 18, 30, 2);
  c.color(0xCCCCCC);
  c.line(2, 14, 37, 14);
  for (int i = 0; i < 5; ++i) {
    // Lamps whose index matches the frame modulo 3 are lit: 0 and 3, then 1 and 4, then 2, so the
    // light runs to the right.
    c.color(i % kSaucerFrames == frame ? 0xFFFF33 : 0x993300);
    c.rect(7 + 6 * i, 16, 2, 2);
  }
  return pen.take();
}

HostObject roundShot(host::Runtime& rt, int size, host::Color outer, host::Color inner) {
  Pen pen(rt, size, size);
  Canvas& c = pen.canvas();
  const int centre = size / 2;
  c.color(outer);
  // One less than half the size keeps the disc inside the picture: size 6 gives centre 3 and
  // radius 2, covering pixels 1 to 5.
  c.disc(centre, centre, centre - 1);
  c.color(inner);
  c.rect(centre - 1, centre - 1, 2, 2);
  return pen.take();
}

HostObject blastPicture(host::Runtime& rt, int k) {
  static const host::Color kRing[kBlastFrames] = {0xFFFF99, 0xFFFF33, 0xFFCC00, 0xFF9900,
                                                  0xFF6600, 0xCC3300, 0x993300, 0x660000};
  static const host::Color kSpark[kBlastFrames] = {0xFFFFCC, 0xFFFF66, 0xFFFF33, 0xFFCC33,
                                                   0xFF9933, 0xFF6633, 0xCC3300, 0x993300};
  Pen pen(rt, kBlastSize, kBlastSize);
  Canvas& c = pen.canvas();
  // The radius grows with the frame from 6 to 21: 6, 8, 10, 12, 14, 16, 18, 21.
  const int centre = kBlastSize / 2, r = 6 + k * 15 / (kBlastFrames - 1);
  c.color(kRing[k]);
  if (k <= 2) {
    c.disc(centre, centre, r);
    c.color(0xFFFFCC);
    c.disc(centre, centre, r * 2 / 3);
  } else {
    // The ring thins as it grows, 6, 5 and 4 pixels for frames 3 to 5 and then 2, so the blast
    // seems to burn out from the middle.
    c.ring(centre, centre, r, r - (k < 6 ? 9 - k : 2));
    if (k < 5) {
      c.color(0xFF9933);
      c.disc(centre, centre, r / 3);
    }
  }
  c.color(kSpark[k]);
  for (int i = 0; i < 12; ++i) {
    // The remainder terms scatter the twelve sparks in angle and distance without a generator. In
    // the last frame the farthest distance is 21 + 2 = 23, so a spark pointing right covers pixels
    // 46 and 47, the last two of the picture.
    const int a = i * 64 / 12 + i * 7 % 5, d = r + 2 - (i % 3) * 3;
    c.rect(centre + d * sin64(a) / 1024 - 1, centre - d * cos64(a) / 1024 - 1, 2, 2);
  }
  return pen.take();
}

HostObject crystalPicture(host::Runtime& rt, int k) {
  Pen pen(rt, kCrystalSize, kCrystalSize);
  Canvas& c = pen.canvas();
  const Point corner[4] = {{8 * 16, 16}, {15 * 16, 8 * 16}, {8 * 16, 15 * 16}, {16, 8 * 16}};
  const Point middle = {8 * 16, 8 * 16};
  for (int f = 0; f < 4; ++f) {
    // Facet k is the brightest and the one opposite it the darkest. Stepping k moves the light
    // clockwise around the stone.
    c.color(f == k ? 0x99FFCC : f == (k + 2) % 4 ? 0x009933 : 0x33CC66);
    c.polygon({middle, corner[f], corner[(f + 1) % 4]});
  }
  c.color(0x006633);
  c.outline({corner[0], corner[1], corner[2], corner[3]});
  return pen.take();
}

HostObject stationPicture(host::Runtime& rt, bool lit) {
  Pen pen(rt, kStationSize, kStationSize);
  Canvas& c = pen.canvas();
  const int n = kStationSize;
  c.color(0x666666);
  c.rect(0, 0, n, n);
  c.color(0x333333);
  c.rect(2, 2, n - 4, n - 4);
  c.color(0x666666);
  // Grid lines every 8 pixels inside the two-pixel border: 10, 18, 26, 34 and 42.
  for (int v = 10; v < n - 2; v += 8) {
    c.line(v, 2, v, n - 3);
    c.line(2, v, n - 3, v);
  }
  c.color(0x999999);
  c.disc(n / 2, n / 2, 11);
  c.color(0x666666);
  c.ring(n / 2, n / 2, 8, 7);
  c.color(0xFFCC00);
  c.rect(19, 18, 2, 12);
  c.rect(27, 18, 2, 12);
  c.rect(21, 23, 6, 2);
  const host::Color on[2] = {0xFF3333, 0x33FF66}, off[2] = {0x660000, 0x006633};
  const Point lamp[4] = {{3, 3}, {n - 7, 3}, {3, n - 7}, {n - 7, n - 7}};
  for (int i = 0; i < 4; ++i) {
    // Even lamps are the left pair and odd ones the right pair, so each side keeps its own colour,
    // bright or dim.
    c.color(lit ? on[i % 2] : off[i % 2]);
    c.rect(lamp[i].x, lamp[i].y, 4, 4);
  }
  return pen.take();
}

HostObject backdropPicture(host::Runtime& rt, int sector) {
  static const host::Color kBase[kSectors] = {0x000000, 0x000033};
  // Tints between the depth-8 levels: exact at 16 and 32 bits, rounded at 8.
  static const host::Color kDim[kSectors][4] = {{0x30343C, 0x6A6458, 0x3C4868, 0x9CA4B0},
                                                {0x303C6C, 0x60689C, 0x4070A8, 0x98A0D0}};
  static const host::Color kBright[kSectors][2] = {{0xFFFFFF, 0xFFFFCC}, {0xCCFFFF, 0xFFFFFF}};
  Pen pen(rt, kBackdropSize, kBackdropSize);
  Canvas& c = pen.canvas();
  // A fixed seed for each sector gives the same star field in each game. The order of the draws
  // matters, since one generator serves all three kinds of star.
  Random rng(sector ? 0xB1 : 0xA7);
  c.color(kBase[sector]);
  c.rect(0, 0, kBackdropSize, kBackdropSize);
  for (int i = 0; i < 220; ++i) {
    const int x = rng.range(0, kBackdropSize - 1), y = rng.range(0, kBackdropSize - 1);
    c.pixel(x, y, kDim[sector][rng.range(0, 3)]);
  }
  for (int i = 0; i < 10; ++i) {
    // The margins keep the halo, from x - 1 to x + 2, wholly inside the picture. The crosses below
    // reach 4 pixels each way and use wider margins.
    const int x = rng.range(2, kBackdropSize - 4), y = rng.range(2, kBackdropSize - 4);
    const host::Color bright = kBright[sector][i % 2];
    c.color(kDim[sector][3]);
    c.rect(x - 1, y, 4, 2);
    c.rect(x, y - 1, 2, 4);
    c.color(bright);
    c.rect(x, y, 2, 2);
  }
  for (int i = 0; i < 3; ++i) {
    const int x = rng.range(6, kBackdropSize - 7), y = rng.range(6, kBackdropSize - 7);
    c.color(0x6699CC);
    c.line(x - 4, y, x + 4, y);
    c.line(x, y - 4, x, y + 4);
    c.pixel(x, y, 0xFFFFFF);
  }
  return pen.take();
}

// 5 x 7 glyphs, one string of 35 cells each, row by row.
struct Glyph {
  char letter;
  const char* rows;
};
constexpr Glyph kFont[] = {
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {'A', ".###.#...##...#######...##...##...#"}, {'C', ".###.#...##....#....#....#...#.###."},
    {'E', "######....#....####.#....#....#####"}, {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...##...#######...##...##...#"}, {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'R', "####.#...##...#####.#.#..#..#.#...#"}, {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
};

// Null for a character the font lacks, such as the space; textPicture then leaves its cell blank
// but still moves on.
const char* glyphOf(char letter) {
  for (const Glyph& g : kFont)
    if (g.letter == letter) return g.rows;
  return nullptr;
}

}  // namespace

HostObject textPicture(host::Runtime& rt, const std::string& text, int scale, host::Color color) {
  const int shadow = scale > 1 ? scale / 2 : 1;
  // A cell is 6 pixels wide at scale 1, with the gap after the last letter left off and the shadow
  // added. "SCORE" at scale 2 is 5 * 12 - 2 + 1 = 59 wide and 15 high. The text needs at least one
  // character for a positive width.
  const int width = int(text.size()) * 6 * scale - scale + shadow, height = 7 * scale + shadow;
  Pen pen(rt, width, height);
  Canvas& c = pen.canvas();
  // The whole shadow is painted before any letter, so the shadow of one letter cannot fall on its
  // neighbour.
  for (int pass = 0; pass < 2; ++pass) {
    c.color(pass == 0 ? 0x000000 : color);
    const int offset = pass == 0 ? shadow : 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char* rows = glyphOf(text[i]);
      if (!rows) continue;
      for (int cell = 0; cell < 35; ++cell)
        if (rows[cell] == '#')
          c.rect(int(i) * 6 * scale + cell % 5 * scale + offset, cell / 5 * scale + offset, scale, scale);
    }
  }
  return pen.take();
}

// Overwrites the handles without unlocking them, so call release before making the pictures again.
void Art::make(host::Runtime& rt) {
  for (int h = 0; h < kHeadings; ++h) {
    ship[h] = shipPicture(rt, h, Flame::None);
    shipThrust[h] = shipPicture(rt, h, Flame::Thrust);
    shipWarp[h] = shipPicture(rt, h, Flame::Warp);
  }
  {
    Pen pen(rt, kShipSize / 2, kShipSize / 2);
    drawShip(pen.canvas(), 0, Flame::None, kShipSize / 4, 1, 2);
    shipIcon = pen.take();
  }
  for (int s = 0; s < kRockSizes; ++s)
    for (int k = 0; k < kRockShapes; ++k)
      for (int f = 0; f < kRockFrames; ++f) rock[s][k][f] = rockPicture(rt, s, k, f);
  for (int f = 0; f < kSaucerFrames; ++f) saucer[f] = saucerPicture(rt, f);
  bullet = roundShot(rt, kBulletSize, 0xFFCC33, 0xFFFF99);
  shot = roundShot(rt, kShotSize, 0xFF33CC, 0xFFCCFF);
  for (int f = 0; f < kBlastFrames; ++f) blast[f] = blastPicture(rt, f);
  for (int f = 0; f < kCrystalFrames; ++f) crystal[f] = crystalPicture(rt, f);
  for (int d = 0; d < 10; ++d) digit[d] = textPicture(rt, std::string(1, char('0' + d)), 3, 0xFFCC00);
  scoreLabel = textPicture(rt, "SCORE", 2, 0x99CCFF);
  gameOver = textPicture(rt, "GAME OVER", 4, 0xFF3333);
  hyperspace = textPicture(rt, "HYPERSPACE", 3, 0x99CCFF);
  station[0] = stationPicture(rt, false);
  station[1] = stationPicture(rt, true);
  for (int s = 0; s < kSectors; ++s) backdrop[s] = backdropPicture(rt, s);
}

namespace {

// The one list of the pictures an Art holds, 131 once all are made. A new picture field has to be
// added here too, or release would leave it locked and pictureCount would miss it. f gets a
// reference and may change the handle.
template <class F>
void eachPicture(Art& a, F f) {
  for (int h = 0; h < kHeadings; ++h) {
    f(a.ship[h]);
    f(a.shipThrust[h]);
    f(a.shipWarp[h]);
  }
  f(a.shipIcon);
  for (auto& size : a.rock)
    for (auto& shape : size)
      for (HostObject& p : shape) f(p);
  for (HostObject& p : a.saucer) f(p);
  f(a.bullet);
  f(a.shot);
  for (HostObject& p : a.blast) f(p);
  for (HostObject& p : a.crystal) f(p);
  for (HostObject& p : a.digit) f(p);
  f(a.scoreLabel);
  f(a.gameOver);
  f(a.hyperspace);
  for (HostObject& p : a.station) f(p);
  for (HostObject& p : a.backdrop) f(p);
}

}  // namespace

void Art::release(host::Runtime& rt) {
  eachPicture(*this, [&](HostObject& p) {
    if (p) rt.unlock(p);
    // With the handle cleared, a second release finds nothing to unlock.
    p = nullptr;
  });
}

int Art::pictureCount() const {
  int n = 0;
  // eachPicture takes a non-const Art; the cast is sound because this function just reads the
  // handles.
  eachPicture(const_cast<Art&>(*this), [&](HostObject& p) { n += p != nullptr; });
  return n;
}

}  // namespace demo
