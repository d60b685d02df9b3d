// Colours and pixel values: a COLORREF (0x00BBGGRR) as the pixel value of
// a raster and back, and the engine's 8-bit colour table.
#pragma once

#include <stdint.h>

#include "raster/raster.h"

namespace kv {

// A colour as a pixel value of `r` (the text and background colours of a
// DC, SetPixel): at 1 bit the nearer of the two table colours, at 8 bits
// the nearest entry (entry 0 without the raster's lookup).
uint32_t colorToPixel(uint32_t colorRef, const Raster& r);
// A pixel value of `r` as a COLORREF (GetPixel).
uint32_t pixelToColor(uint32_t pixel, const Raster& r);

// The cube table as 256 colour values, and its nearest-entry lookup (null
// when no memory could be had for it); both live as long as the program.
const uint32_t* cubeColorValues();
const PaletteMatch* cubeMatch();

}  // namespace kv
