// The SpriteSurface control: its registration record and lookup.
#pragma once

#include "plugin/host_abi.h"
#include "surface/surface_data.h"

extern ControlRecord gSurfaceControl;

inline SurfaceData* surfaceDataOf(HostObject control) {
  return instanceDataOf<SurfaceData>(control, gSurfaceControl.dataOffset);
}

// The registered event tokens, read at the time of each call.
enum SurfaceEvent { kEventPaintTile = 0, kEventNextFrame = 1, kEventCollision = 2 };
void* surfaceEventHandler(const SurfaceData* surface, SurfaceEvent event);
