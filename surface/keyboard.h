// The keyboard snapshot and KeyTest.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

struct SurfaceData;

struct KeyTableEntry {
  uint8_t hostKey;
  uint8_t virtualKey;
};
extern const KeyTableEntry kKeyTable[101];

void keySnapshot(SurfaceData* surface);

extern "C" bool surfaceKeyTest(HostObject control, int32_t keyCode);  // method "KeyTest"
