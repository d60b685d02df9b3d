// The SpriteSurface control: its members, filled into gSurfaceControl
// (plugin/class_records.h), which the entry point hands the host; its lookup.
#pragma once

#include "plugin/class_records.h"
#include "plugin/surface_data.h"

// Its callbacks and methods, as the host calls them:
// - construct, open (runtime: the Blitter, and a CollisionManager when the
//   application handles Collision), close (releases every sprite, buffer,
//   bitmap and lock the surface holds; the record itself is the host's);
//   redraw copies the screen buffer as last composed.
// - Depth and Backdrop setters rebuild the buffers when they exist
//   (PaintTile runs). Backdrop locks the new picture before it unlocks the
//   old; the surface holds one lock on it until replaced or closed.
// - NewSprite gives the caller a new Sprite object with a lock the caller
//   owns (the surface holds one more while the sprite is attached); Attach
//   takes a lock on the sprite for the surface.
// - Scroll and PaintTile lock the control meanwhile; the PaintTile handler
//   runs inside them and may call back into the surface (scroll, repaint,
//   rebuild or close it); Scroll composes when Run is not active.
// - Run, Update, Stop: frame_loop.h. KeyTest answers false outside 0..255.

// The record of a SpriteSurface control.
inline SurfaceData* surfaceDataOf(HostObject control) {
  return instanceDataOf<SurfaceData>(control, gSurfaceControl.dataOffset);
}

// The registered event tokens, read at the time of each call.
enum SurfaceEvent { kEventPaintTile = 0, kEventNextFrame = 1, kEventCollision = 2 };
void* surfaceEventHandler(const SurfaceData* surface, SurfaceEvent event);
