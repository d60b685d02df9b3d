/*
 * Builds fixed scenery once and repaints it one tile at a time. The constructor fills planets,
 * nebulae and platforms from constants and a random generator with a constant seed, so every World
 * starts out the same; after that only addWreck changes the state. paintTile draws back to front
 * in world coordinates on a canvas set to the tile's origin, so a shape that crosses tiles meets
 * itself at their edges. Nothing is repainted by addWreck itself: its caller gets the tile to
 * repaint.
 */
#include "apps/demo/world.h"

#include <algorithm>

#include "apps/demo/canvas.h"
#include "apps/demo/fixed.h"

namespace demo {
namespace {

// The colour `percent` of the way from a to b, channel by channel.
host::Color blend(host::Color a, host::Color b, int percent) {
  // Works on signed ints because to - from may be negative. From 0xCC to 0 at 50 percent: 204 -
  // 102 = 102, which is 0x66.
  auto ch = [&](int shift) {
    const int from = int(a >> shift & 0xFF), to = int(b >> shift & 0xFF);
    return host::Color(from + (to - from) * percent / 100) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// For each sector, the colour of ordinary grid lines and then that of every eighth line.
constexpr host::Color kGrid[kSectors][2] = {{0x000033, 0x003366}, {0x000066, 0x003366}};

// The loop runs over the values x + y takes in the tile, from its top left to its bottom right
// pixel. At x0 = 4096, y0 = 0 these are 4096 to 4222, giving k = 256 to 263. The lines may reach
// past the tile's sides.
void paintBorder(Canvas& c, int x0, int y0) {
  c.color(0x330000);
  c.rect(x0, y0, kTileSize, kTileSize);
  c.color(0x660000);
  // Stripes along x + y = k * 16, continuous from tile to tile.
  for (int k = (x0 + y0) / 16; k * 16 <= x0 + y0 + 2 * (kTileSize - 1); ++k)
    c.line(k * 16 - y0, y0, k * 16 - y0 - (kTileSize - 1), y0 + kTileSize - 1);
}

}  // namespace

World::World() {
  planets_ = {
      {2330, 1840, 110, {0xCC6633, 0xCC9966}, {0x663300, 0x663333}, true},
      {1560, 2480, 64, {0x3366CC, 0x6699CC}, {0x003366, 0x333366}, false},
      {3000, 3100, 170, {0x669933, 0x99CC66}, {0x336600, 0x333300}, false},
      {900, 1200, 90, {0x996699, 0xCC99CC}, {0x330033, 0x663366}, true},
      {3450, 860, 52, {0xCC3333, 0xFF6666}, {0x660000, 0x663333}, false},
      {1320, 3250, 140, {0x99CCCC, 0xCCFFFF}, {0x336666, 0x669999}, true},
      {600, 2900, 40, {0xCCCC66, 0xFFFF99}, {0x666633, 0x999966}, false},
  };
  struct Seed {
    int x, y, spread, r;
    host::Color shade[3];
  };
  const Seed seeds[] = {
      {1850, 2250, 260, 110, {0x330033, 0x330033, 0x663366}},
      {2650, 2700, 220, 90, {0x003333, 0x003333, 0x336666}},
      {760, 2800, 260, 110, {0x330000, 0x330033, 0x663333}},
      {3300, 1500, 280, 120, {0x000033, 0x003333, 0x333366}},
  };
  // Each layer is a few discs scattered around those of the layer below,
  // smaller and brighter towards the core.
  Random rng(0x4E42);
  // All nebulae share one generator, so adding, removing or reordering a draw moves everything
  // generated after it.
  for (const Seed& s : seeds) {
    Nebula n{{}, {s.shade[0], s.shade[1], s.shade[2]}};
    for (int i = 0; i < 10; ++i)
      n.layers[0].push_back({s.x + rng.range(-s.spread, s.spread), s.y + rng.range(-s.spread / 2, s.spread / 2),
                             s.r * rng.range(50, 100) / 100});
    // Layer 0 has ten discs, layer 1 has six and layer 2 four.
    for (int level = 1; level < 3; ++level) {
      for (int i = 0; i < 8 - 2 * level; ++i) {
        // The reference stays valid during the push_back below, which grows a different layer.
        const Cloud& under = n.layers[level - 1][rng.range(0, int(n.layers[level - 1].size()) - 1)];
        // Offsets of at most half the radius keep the new centre inside the disc below. For a
        // radius of 100 the new one is 35 to 60.
        n.layers[level].push_back({under.x + rng.range(-under.r / 2, under.r / 2),
                                   under.y + rng.range(-under.r / 2, under.r / 2), under.r * rng.range(35, 60) / 100});
      }
    }
    nebulae_.push_back(n);
  }
  platforms_ = {{33, 30}, {36, 34}, {20, 45}, {50, 20}, {18, 49}, {45, 50}};
}

// Points off the world are clamped to its edge first. For (130, 4100) the tile is column 2, row
// 63, and the wreck's centre moves to (138, 4085). Wrecks on the same tile accumulate.
Tile World::addWreck(int x, int y, uint32_t seed) {
  const Tile t{std::clamp(x, 0, kWorldSize - 1) / kTileSize, std::clamp(y, 0, kWorldSize - 1) / kTileSize};
  // Kept inside its tile so that one tile repaint shows all of it.
  const int wx = std::clamp(x, t.column * kTileSize + 10, t.column * kTileSize + kTileSize - 11);
  const int wy = std::clamp(y, t.row * kTileSize + 10, t.row * kTileSize + kTileSize - 11);
  wrecks_[t].push_back({wx, wy, seed});
  return t;
}

void World::paintTile(host::Runtime& rt, const Art& art, HostObject graphics, int column, int row, int sector,
                      bool lampsOn) const {
  const int x0 = column * kTileSize, y0 = row * kTileSize;
  Canvas c(rt, graphics, kTileSize, kTileSize, x0, y0);
  // Tiles beyond the world show only the red zone; returning here keeps scenery and grid off them.
  if (column < 0 || row < 0 || column >= kWorldTiles || row >= kWorldTiles) {
    paintBorder(c, x0, y0);
    return;
  }

  for (const Nebula& n : nebulae_) {
    for (int level = 0; level < 3; ++level) {
      c.color(n.shade[level]);
      for (const Cloud& d : n.layers[level])
        if (c.touches(d.x - d.r, d.y - d.r, d.x + d.r, d.y + d.r)) c.disc(d.x, d.y, d.r, level == 0);
    }
  }

  // Sector numbers wrap round the table.
  const host::Color* grid = kGrid[sector % kSectors];
  // Each tile draws just its left and top grid line, as its neighbours supply the other two. The
  // stronger colour falls every 8 tiles, or 512 pixels.
  c.color(column % 8 == 0 ? grid[1] : grid[0]);
  c.line(x0, y0, x0, y0 + kTileSize - 1);
  c.color(row % 8 == 0 ? grid[1] : grid[0]);
  c.line(x0, y0, x0 + kTileSize - 1, y0);

  for (const Planet& p : planets_) {
    // Half-axes of the ring, wider than the planet but flatter: a radius of 110 gives 187 by 44.
    // The height test below can therefore use the radius alone.
    const int rx = p.ring ? p.r * 17 / 10 : p.r, ry = p.ring ? p.r * 4 / 10 : 0;
    if (!c.touches(p.x - rx, p.y - p.r, p.x + rx, p.y + p.r)) continue;
    // Draws one half of the ring as 16 of 32 chords, each 2/64 of a turn. The back half goes down
    // before the disc and the front half after it, so the ring seems to pass round the planet. The
    // pass over t adds a second ellipse one pixel taller.
    auto ring = [&](bool front) {
      if (!p.ring) return;
      c.color(front ? 0xFFCC99 : 0x996633);
      for (int k = 0; k < 32; ++k) {
        const int a0 = k * 2, a1 = a0 + 2;
        if ((cos64(a0) + cos64(a1) > 0) != front) continue;  // the lower half passes in front
        for (int t = 0; t < 2; ++t)
          c.line(p.x + rx * sin64(a0) / 1024, p.y + (ry + t) * cos64(a0) / 1024, p.x + rx * sin64(a1) / 1024,
                 p.y + (ry + t) * cos64(a1) / 1024);
      }
    };
    ring(false);
    // Lit where a circle offset towards the upper left also covers the disc.
    const int lx = p.x - p.r / 3, ly = p.y - p.r / 3, lr = p.r * 11 / 10;
    // Only the disc's rows within this canvas are computed.
    const int top = std::max(p.y - p.r, c.top()), bottom = std::min(p.y + p.r, c.bottom());
    for (int y = top; y <= bottom; ++y) {
      // The extra p.r under the root widens the rows a little: at radius 110 the top row has half
      // = 10 instead of 0. The argument cannot go negative, as dy stays within the radius.
      const int dy = y - p.y, half = isqrt(int64_t(p.r) * p.r + p.r - int64_t(dy) * dy);
      const int a = p.x - half, b = p.x + half;
      // Seven horizontal bands alternate between two shades. At radius 110 there are 221 rows, and
      // row 32 is the first of band 1, since 32 * 7 / 221 = 1.
      const int band = (y - (p.y - p.r)) * 7 / (2 * p.r + 1) % 2;
      const int ldy = y - ly;
      // -1 marks a row the lit circle misses. The next line then sets la = b + 1 and lb = b, an
      // empty lit range, and the whole row is drawn dark.
      const int lhalf = std::abs(ldy) <= lr ? isqrt(int64_t(lr) * lr - int64_t(ldy) * ldy) : -1;
      const int la = lhalf < 0 ? b + 1 : std::max(a, lx - lhalf), lb = lhalf < 0 ? b : std::min(b, lx + lhalf);
      // Darker towards the bottom: a smooth ramp at depths 16 and 32, steps at 8.
      const int dusk = 50 * (y - (p.y - p.r)) / (2 * p.r + 1);
      // dusk runs from 0 at the top to 49, so even the bottom row keeps about half its brightness.
      c.color(blend(p.dark[band], 0x000000, dusk));
      if (la > lb) {
        c.span(y, a, b);
        continue;
      }
      // Either dark part can be empty: with la == a this span ends at a - 1.
      c.span(y, a, la - 1);
      c.span(y, lb + 1, b);
      c.color(blend(p.lit[band], p.dark[band], dusk));
      c.span(y, la, lb);
    }
    ring(true);
  }

  for (const Tile& t : platforms_)
    if (t.column == column && t.row == row) c.picture(art.station[lampsOn ? 1 : 0], x0 + 8, y0 + 8);

  // find, unlike operator[], works in a const method and adds no entry for tiles without wrecks.
  auto wrecks = wrecks_.find({column, row});
  if (wrecks != wrecks_.end()) {
    for (const Wreck& w : wrecks->second) {
      // Restarted from the stored seed at each paint, so a wreck looks the same every time its
      // tile is redrawn. The order of the draws below is part of that look.
      Random rng(w.seed);
      for (int i = 0; i < 4; ++i) {
        c.color(i % 2 ? 0x333333 : 0x666666);
        const int x = w.x + rng.range(-7, 4), y = w.y + rng.range(-7, 4), pw = rng.range(2, 4), ph = rng.range(2, 3);
        c.rect(x, y, pw, ph);
      }
      for (int i = 0; i < 7; ++i) {
        const int a = rng.range(0, 63), d = rng.range(2, 8), len = rng.range(3, 6);
        const int fx = w.x + d * sin64(a) / 1024, fy = w.y - d * cos64(a) / 1024;
        const int b = rng.range(0, 63);
        c.color(i % 2 ? 0x999999 : 0x666666);
        c.line(fx, fy, fx + len * sin64(b) / 1024, fy - len * cos64(b) / 1024);
      }
      c.color(0xCC6633);
      const int ex = w.x + rng.range(-4, 3), ey = w.y + rng.range(-4, 3);
      c.rect(ex, ey, 2, 2);
    }
  }

  // The world's outline comes last, over everything else; a corner tile gets two of these lines.
  c.color(0xCC3333);
  if (column == 0) c.line(x0, y0, x0, y0 + kTileSize - 1);
  if (row == 0) c.line(x0, y0, x0 + kTileSize - 1, y0);
  if (column == kWorldTiles - 1) c.line(x0 + kTileSize - 1, y0, x0 + kTileSize - 1, y0 + kTileSize - 1);
  if (row == kWorldTiles - 1) c.line(x0, y0 + kTileSize - 1, x0 + kTileSize - 1, y0 + kTileSize - 1);
}

}  // namespace demo
