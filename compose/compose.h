// Frame composition: erase what changed, redraw it with what lies over it,
// copy the dirty cells to the control.
#pragma once

#include <stdint.h>

struct SurfaceData;
struct SpriteData;

void composeFrame(SurfaceData* surface);
void eraseSprite(SurfaceData* surface, SpriteData* sprite);
void drawSprite(SurfaceData* surface, SpriteData* sprite);
void markForRedraw(SurfaceData* surface, SpriteData* sprite);
bool spritesOverlap(const SpriteData* a, const SpriteData* b);
bool drawnRectsOverlap(const SpriteData* a, const SpriteData* b);
void redrawSurface(SurfaceData* surface);
void repaintTile(SurfaceData* surface, int32_t column, int32_t row);
