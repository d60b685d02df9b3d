// One source pixel value as a destination pixel value, by the pair of formats.
#pragma once

#include <stdint.h>

#include "raster/blit_job.h"
#include "raster/pixel_rules.h"
#include "raster/raster.h"

namespace kv {

// The order of the branches matters: the monochrome cases come first, and the last branch handles
// only pairs that need a colour value in between.
template <PixelFormat S, PixelFormat D>
inline uint32_t convertPixel(uint32_t v, const RowContext& c) {
  if constexpr (S == PixelFormat::Mono && D == PixelFormat::Mono) {
    return v;
  } else if constexpr (S == PixelFormat::Mono) {
    return v ? c.monoOne : c.monoZero;
  } else if constexpr (D == PixelFormat::Mono) {
    // The raw value must match exactly, so a differing bit 15 or fourth byte gives 0.
    return v == c.srcBackground ? 1u : 0u;
  } else if constexpr (S == D && S != PixelFormat::Index8) {
    return v;
  } else if constexpr (S == PixelFormat::Index8 && D == PixelFormat::Index8) {
    return c.indexMap[v];
  } else if constexpr (S == PixelFormat::Rgb555 && D == PixelFormat::Index8) {
    // Without the mask, a pixel with bit 15 set would index past the 32768 entries.
    return c.nearest[v & 0x7FFFu];
  } else {
    uint32_t rgb;
    if constexpr (S == PixelFormat::Index8) {
      rgb = c.srcColors[v];
    } else if constexpr (S == PixelFormat::Rgb555) {
      rgb = rgbFrom555(v);
    } else {
      rgb = v & 0x00FFFFFFu;
    }
    if constexpr (D == PixelFormat::Index8) {
      // Only the top five bits of each channel count: 0xFF8040 looks up entry 0x7E08.
      return c.nearest[rgbTo555(rgb)];
    } else if constexpr (D == PixelFormat::Rgb555) {
      return rgbTo555(rgb);
    } else {
      return rgb;
    }
  }
}

}  // namespace kv
