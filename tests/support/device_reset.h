// The stand-in's device as a new test or run finds it: no key down, no
// injected fault, fast paths on, no peek hook, counters, watch and debugger
// output cleared. The clock is left to the caller.
#pragma once

#include "platform/device.h"

namespace kvtest {

inline void resetStandInDevice() {
  kvReleaseAllKeys();
  kvFailKeyboardState(0);
  kvFailDCCreations(0);
  kvFailBitmapCreations(0);
  kvSetBlitFastPaths(1);
  kvSetPeekHook(nullptr, nullptr);
  kvResetPeekCount();
  kvResetGdiCounters();
  kvWatchBitmap(nullptr);
  kvClearWatchedBlits();
  kvClearDebugOutput();
}

}  // namespace kvtest
