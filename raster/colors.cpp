/*
 * Turns COLORREFs into pixel values and back by way of 0x00RRGGBB, according to the raster's
 * format. Monochrome and 8-bit pixels go through its table or lookup; 24- and 32-bit ones just
 * leave the switch, being that value already. The cube table and its lookup are built from the
 * same entries, each on first use.
 */
#include "raster/colors.h"

#include <array>
#include <memory>

#include "raster/palette_match.h"
#include "raster/pixel_rules.h"

namespace kv {

uint32_t colorToPixel(uint32_t colorRef, const Raster& r) {
  const uint32_t rgb = colorRefToRgb(colorRef & 0x00FFFFFFu);
  switch (r.format) {
    case PixelFormat::Mono: {
      // The nearer of the two table colours, the first winning a tie.
      auto distance = [rgb](uint32_t c) {
        const int dr = int((rgb >> 16) & 255) - int((c >> 16) & 255);
        const int dg = int((rgb >> 8) & 255) - int((c >> 8) & 255);
        const int db = int(rgb & 255) - int(c & 255);
        return dr * dr + dg * dg + db * db;
      };
      // With a table of black, then white, 0x808080 gives 1 (127 off per channel against 128) and
      // 0x7F7F7F gives 0.
      return distance(r.colorValues[1]) < distance(r.colorValues[0]) ? 1u : 0u;
    }
    case PixelFormat::Index8: return r.match ? r.match->nearest[rgbTo555(rgb)] : 0u;
    case PixelFormat::Rgb555: return rgbTo555(rgb);
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32: break;
  }
  return rgb;
}

uint32_t pixelToColor(uint32_t pixel, const Raster& r) {
  switch (r.format) {
    case PixelFormat::Mono:
    case PixelFormat::Index8: return rgbToColorRef(r.colorValues[pixel & 255u]);
    case PixelFormat::Rgb555: return rgbToColorRef(rgbFrom555(pixel));
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32: break;
  }
  return rgbToColorRef(pixel & 0x00FFFFFFu);
}

namespace {

std::array<uint32_t, 256> cubeTable() {
  std::array<uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = cubeColor(i);
  return t;
}

}  // namespace

const uint32_t* cubeColorValues() {
  static const std::array<uint32_t, 256> table = cubeTable();
  return table.data();
}

const PaletteMatch* cubeMatch() {
  // The static keeps a reference, so the raw pointer stays valid; a null result is kept too and
  // not tried again.
  static const std::shared_ptr<const PaletteMatch> match = paletteMatchFor(cubeTable());
  return match.get();
}

}  // namespace kv
