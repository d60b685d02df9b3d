// The frame loop and the frame step.
#pragma once

#include "plugin/host_abi.h"

struct SurfaceData;

extern "C" {
void surfaceRun(HostObject control);     // method "Run"
void surfaceUpdate(HostObject control);  // method "Update"
}

// Keyboard snapshot, NextFrame, the collision pass, the composition.
void runFrame(SurfaceData* surface);
void raiseNextFrame(SurfaceData* surface);
