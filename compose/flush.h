// The last step of every composition, whichever path drew it.
#pragma once

struct SurfaceData;

// Copies the dirty cells of the screen buffer to the control, or the whole
// control at once when every cell is dirty, and leaves every cell clean.
// Without a target nothing is copied and the cells stay dirty.
void flushToScreen(SurfaceData* surface);
