/*
 * Builds and caches the tables that map every 5-5-5 colour to the nearest entry of a 256-colour
 * table. A request first compares the whole colour table with those already cached, and only a new
 * one pays for the full search. The cache and its callers share ownership of each result.
 */
#include "raster/palette_match.h"

#include <string.h>

#include <vector>

namespace kv {

namespace {

std::shared_ptr<PaletteMatch> makeMatch(const std::array<uint32_t, 256>& colors) {
  auto match = std::make_shared<PaletteMatch>();
  match->colors = colors;
  // Squared distance of each entry to each of the 32 channel levels, per channel.
  static uint32_t dr[32][256], dg[32][256], db[32][256];
  for (int k = 0; k < 32; ++k) {
    // Level k stands for the channel values k << 3 to (k << 3) + 7, so it is measured from near
    // their middle: k = 31 gives 252.
    const int v = (k << 3) + 4;
    for (int i = 0; i < 256; ++i) {
      const int r = v - int((colors[i] >> 16) & 255), g = v - int((colors[i] >> 8) & 255), b = v - int(colors[i] & 255);
      dr[k][i] = static_cast<uint32_t>(r * r);
      dg[k][i] = static_cast<uint32_t>(g * g);
      db[k][i] = static_cast<uint32_t>(b * b);
    }
  }
  for (int p = 0; p < 32768; ++p) {
    const uint32_t* rr = dr[(p >> 10) & 31];
    const uint32_t* gg = dg[(p >> 5) & 31];
    const uint32_t* bb = db[p & 31];
    uint32_t best = 0xFFFFFFFFu;
    int bestIndex = 0;
    for (int i = 0; i < 256; ++i) {
      // The sum is at most 3 * 252 * 252 = 190512, so it cannot overflow and entry 0 always
      // replaces the initial best.
      const uint32_t d = rr[i] + gg[i] + bb[i];
      if (d < best) {
        best = d;
        bestIndex = i;
      }
    }
    match->nearest[p] = static_cast<uint8_t>(bestIndex);
  }
  return match;
}

}  // namespace

std::shared_ptr<const PaletteMatch> paletteMatchFor(const std::array<uint32_t, 256>& colors) {
  static std::vector<std::shared_ptr<const PaletteMatch>> cache;
  for (const auto& m : cache) {
    if (memcmp(m->colors.data(), colors.data(), sizeof colors) == 0) return m;
  }
  try {
    // Tables that no bitmap uses any more leave the cache when it grows.
    if (cache.size() >= 8) std::erase_if(cache, [](const auto& m) { return m.use_count() == 1; });
    // Tables still held elsewhere survive the clearing, so the cache can grow past eight.
    std::shared_ptr<const PaletteMatch> match = makeMatch(colors);
    cache.push_back(match);
    return match;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace kv
