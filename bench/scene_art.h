// The benchmark scenes' pictures, made through the host as an application
// makes its own: the backdrop, three tiles and eight sprites of the model.
#pragma once

#include <stdint.h>

#include "bench/scene_model.h"
#include "host/host.h"

namespace scenes {

struct Art {
  HostObject backdrop = nullptr;
  HostObject tiles[3] = {};
  HostObject sprites[8] = {};

  // False when the host could not make one of them.
  bool complete() const {
    if (!backdrop) return false;
    for (HostObject t : tiles)
      if (!t) return false;
    for (HostObject s : sprites)
      if (!s) return false;
    return true;
  }
};

// A picture of w x h whose pixel (x, y) is rgb(x, y); null when the host
// cannot make it.
template <class F>
HostObject pictureOf(host::Runtime& rt, int32_t w, int32_t h, F rgb) {
  HostObject p = rt.newPicture(w, h, 32);
  if (!p) return nullptr;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) rt.setPicturePixel(p, x, y, packed(rgb(x, y)));
  return p;
}

inline Art makeArt(host::Runtime& rt) {
  Art a;
  a.backdrop = pictureOf(rt, 32, 32, backdropAt);
  for (int k = 1; k <= 3; ++k)
    a.tiles[k - 1] = pictureOf(rt, 64, 64, [k](int32_t x, int32_t y) { return tilePixel(k, x, y); });
  for (int p = 0; p < 8; ++p)
    a.sprites[p] = pictureOf(rt, 32, 32, [p](int32_t x, int32_t y) { return spritePixel(p, x, y); });
  return a;
}

}  // namespace scenes
