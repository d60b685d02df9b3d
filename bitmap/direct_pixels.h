// The library's own copies made in its bitmaps' pixels (a Blitter with
// direct pixels): the raster core runs them with exactly the rules,
// clipping and overlap behaviour of the GDI calls of the reference path,
// so both give the same bytes.
#pragma once

#include <stdint.h>

class SurfaceBitmap;

// Whether a bitmap of this depth keeps its pixels for the raster core:
// depths 8, 16, 24 and 32 (others stay with GDI).
bool directDepth(int32_t depth);

// Lets GDI finish with the bitmap's pixels (GdiFlush) when it was given
// them since the library last touched them; then clears the fourth bytes
// of what the host drew (noteHostDrawing).
void settlePixels(SurfaceBitmap* bitmap);

// Blitter::copy of two bitmaps that both keep their pixels.
void copyPixels(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                SurfaceBitmap* destination, int32_t dx, int32_t dy);

// SurfaceBitmap::shift of a bitmap that keeps its pixels.
void shiftPixels(SurfaceBitmap* bitmap, int16_t dx, int16_t dy);

// The masks of a bitmap that keeps its pixels, just drawn from a picture:
// the mask (a 1-bit section, 1 where the pixel is white), the mask bytes
// and the opaque rectangle; white pixels turn black, opaque ones keep
// their colour as the reference's AND steps leave it.
void makeMaskPixels(SurfaceBitmap* bitmap);

// The host has just drawn into the rectangle of a bitmap that keeps its
// pixels: at 32 bits the fourth bytes there are cleared when the library
// next touches the pixels (settlePixels, after the GdiFlush it needs then).
// GDI copies that byte from 32 bits to 32 as it is but writes 0 from 24, so
// 32-bit buffers then give the window what 24-bit ones would.
void noteHostDrawing(SurfaceBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height);
