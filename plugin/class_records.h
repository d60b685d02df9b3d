// The two definition records the entry point hands the host. Each class
// fills its own beside its members (sprite/sprite.cpp, surface/surface.cpp),
// whose headers say what each member locks and may call back.
#pragma once

#include "plugin/host_abi.h"

extern ClassRecord gSpriteClass;
extern ControlRecord gSurfaceControl;
