// The device interface on a real Windows: there is no stand-in to drive or
// to look into, so every call does nothing and every count is 0.

#include "platform/device.h"

extern "C" {

int kvDeviceAvailable(void) { return 0; }

void kvKeyDown(int) {}
void kvKeyUp(int) {}
void kvReleaseAllKeys(void) {}
void kvFailKeyboardState(int) {}

void kvUseRealClock(void) {}
void kvUseDrivenClock(uint32_t, uint32_t) {}
void kvAdvanceClock(uint32_t) {}
void kvSetClock(uint32_t) {}
void kvSetPeekHook(KvPeekHook, void*) {}
uint64_t kvPeekCount(void) { return 0; }
void kvResetPeekCount(void) {}

const char* kvDebugOutput(void) { return ""; }
void kvClearDebugOutput(void) {}

int kvLiveGdiObjects(void) { return 0; }
int kvLiveDCs(void) { return 0; }
void kvFailDCCreations(int) {}
void kvFailBitmapCreations(int) {}
void kvSetBlitFastPaths(int) {}
int kvBlitFastPaths(void) { return 1; }
uint64_t kvDCCreations(void) { return 0; }
uint64_t kvBlitCount(void) { return 0; }
void kvResetGdiCounters(void) {}

void kvWatchBitmap(HBITMAP) {}
int kvWatchedBlitCount(void) { return 0; }
KvBlitRecord kvWatchedBlit(int) { return KvBlitRecord{}; }
void kvClearWatchedBlits(void) {}
}
