// The frame loop and the frame step.
#pragma once

#include "plugin/host_abi.h"

struct SurfaceData;

// Called by the host (methods of the control); both return nothing.
// - Run: locks the control for its whole duration (given back before it
//   returns), builds the buffers when missing (PaintTile runs), then frames
//   until Stop, a click when ClickToStop, WM_QUIT (posted again for the
//   application's loop) or the control's close. Each frame raises NextFrame
//   and, with a collision manager, Collision; the messages it dispatches run
//   any application code. Any of these may call back into the surface
//   (scroll, repaint, rebuild, close it, or call Run, which then returns at
//   once); a frame composes only while the buffers still exist.
// - Update: one frame, when the control and its tab panel are visible; locks
//   the control meanwhile and may be called back into as Run's frames are.
// The plugin owns every buffer; nothing is handed to the caller.
extern "C" {
void surfaceRun(HostObject control);     // method "Run"
void surfaceUpdate(HostObject control);  // method "Update"
}

// Keyboard snapshot, NextFrame, the collision pass, the composition.
void runFrame(SurfaceData* surface);
void raiseNextFrame(SurfaceData* surface);
