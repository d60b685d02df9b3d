// What the 64 x 64 background tiles of the 4096 x 4096 world show: a faint
// grid, nebulae, planets, landing platforms with blinking lamps, the wrecks
// of destroyed saucers and the red zone beyond the world's edge. Painted in
// the PaintTile event with the host graphics the event lends; the star field
// under it is the surface's Backdrop.
#pragma once

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "apps/demo/art.h"
#include "host/host.h"

namespace demo {

inline constexpr int kWorldSize = 4096;
inline constexpr int kTileSize = 64;
inline constexpr int kWorldTiles = kWorldSize / kTileSize;

struct Tile {
  int column, row;
  bool operator<(const Tile& o) const { return std::pair(column, row) < std::pair(o.column, o.row); }
};

class World {
 public:
  World();

  // Paints tile (column, row) on `graphics`, a 64 x 64 picture that holds
  // the backdrop for the tile: `sector` picks the grid's colour, `lampsOn`
  // the state of the platforms' lamps.
  void paintTile(host::Runtime& rt, const Art& art, HostObject graphics, int column, int row, int sector,
                 bool lampsOn) const;

  // Leaves the wreck of a saucer around world point (x, y); answers the tile
  // that now shows it.
  Tile addWreck(int x, int y, uint32_t seed);

  const std::vector<Tile>& platforms() const { return platforms_; }

 private:
  struct Planet {
    int x, y, r;
    host::Color lit[2], dark[2];
    bool ring;
  };
  struct Cloud {
    int x, y, r;
  };
  struct Nebula {
    std::vector<Cloud> layers[3];  // outer to core, each drawn over the one before
    host::Color shade[3];
  };
  struct Wreck {
    int x, y;
    uint32_t seed;
  };

  std::vector<Planet> planets_;
  std::vector<Nebula> nebulae_;
  std::vector<Tile> platforms_;
  std::map<Tile, std::vector<Wreck>> wrecks_;
};

}  // namespace demo
