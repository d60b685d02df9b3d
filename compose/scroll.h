// Moving the view over the world.
#pragma once

#include <stdint.h>

struct SurfaceData;

void scrollView(SurfaceData* surface, int32_t dx, int32_t dy);
