// Frame composition: erase what changed, redraw it with what lies over it,
// copy the dirty cells to the control. Its words, its paths and which runs
// when: compose/README.md.
#pragma once

#include <stdint.h>

struct SurfaceData;
struct SpriteData;

// One composition: classifies every sprite, erases the changed ones that were
// on screen, draws the ones to draw in list order (each with every visible
// sprite of higher priority over it), then copies the dirty cells, or the
// whole control at once when every cell is dirty. A sprite that lost its
// picture is erased once. Runs no application code; does nothing without
// the buffers, and copies nothing to the control without a target.
// The shift of the screen that a scroll left to it (see scrollView) is made
// first, unless the composition refills the whole screen from the
// background.
void composeFrame(SurfaceData* surface);
// The fast paths (on by default) give the frames of the reference walks
// (reference_walks.h), which the tests compare; setComposeReference there
// makes every composition take those instead.
//
// The overlaps of the sprites kept from one composition to the next (on by
// default), which spare a composition in which few sprites changed the
// walks over every sprite. Off, it walks them all; the frames, the flags
// and the copies to the window are the same either way, which the tests
// compare.
void setComposeKeptOverlaps(bool enabled);
bool composeKeptOverlaps();
// Restores the background under the sprite's drawn rectangle (when it is on
// screen) and marks those cells. Also used when a sprite leaves the surface.
void eraseSprite(SurfaceData* surface, SpriteData* sprite);
// Draws the sprite at its place when it is visible, and records that place
// and size as its drawn rectangle either way. Nothing without a bitmap.
void drawSprite(SurfaceData* surface, SpriteData* sprite);
// Marks the sprite to be drawn at the next composition, which also redraws
// the visible sprites of higher priority over it, and theirs, as they then
// stand.
void markForRedraw(SurfaceData* surface, SpriteData* sprite);
// Whether the current rectangles overlap (spritesOverlap) or the drawn ones
// (drawnRectsOverlap), as 16-bit rectangles; rectangles that only touch do
// not. A sprite without a bitmap has no current rectangle.
bool spritesOverlap(const SpriteData* a, const SpriteData* b);
bool drawnRectsOverlap(const SpriteData* a, const SpriteData* b);
// Behind the runtime redraw: builds the buffers if they are missing or the
// control's size changed, then copies the whole screen buffer as last
// composed. Holds a lock on the control meanwhile (a build runs PaintTile
// handlers).
void redrawSurface(SurfaceData* surface);
// Behind the PaintTile method: repaints that tile (its PaintTile event
// included) into the background and the screen buffer and marks the sprites
// over it; the control shows it at the next composition. Nothing before the
// buffers exist. Holds a lock on the control meanwhile.
void repaintTile(SurfaceData* surface, int32_t column, int32_t row);
