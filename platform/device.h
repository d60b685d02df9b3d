// The stand-in's device interface: what a person at the machine would do
// (press keys, hold the mouse button, let time pass) and what a tester wants
// to see (the debugger output, the live GDI objects, the copies that reached a
// device context). Only the host runtime and the tests use it; the plugin
// never does. On Windows the functions that need the stand-in report that
// they are unavailable (kvDeviceAvailable() is 0) and do nothing.
#pragma once

#include <stdint.h>

#include "platform/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

#if !defined(_WIN32) && defined(KV_PLATFORM_BUILD)
#define KV_DEVICE_EXPORT __attribute__((visibility("default")))
#else
#define KV_DEVICE_EXPORT
#endif

// 1 on the stand-in, 0 on a real Windows.
KV_DEVICE_EXPORT int kvDeviceAvailable(void);

// ---- Keyboard and mouse -------------------------------------------------
// A key held down reads bit 7 in GetKeyboardState and the top bit in
// GetAsyncKeyState until it is released. VK_LBUTTON is the left mouse button.
KV_DEVICE_EXPORT void kvKeyDown(int virtualKey);
KV_DEVICE_EXPORT void kvKeyUp(int virtualKey);
KV_DEVICE_EXPORT void kvReleaseAllKeys(void);
// Makes the next n GetKeyboardState calls fail (answer FALSE).
KV_DEVICE_EXPORT void kvFailKeyboardState(int n);

// ---- Clock --------------------------------------------------------------
// The real clock follows the machine's monotonic time. The driven clock only
// moves when told to, and by `idleStep` milliseconds each time PeekMessageA
// finds the queue empty, so a frame loop waiting for its next frame always
// gets there.
KV_DEVICE_EXPORT void kvUseRealClock(void);
KV_DEVICE_EXPORT void kvUseDrivenClock(uint32_t startTick, uint32_t idleStep);
KV_DEVICE_EXPORT void kvAdvanceClock(uint32_t milliseconds);
KV_DEVICE_EXPORT void kvSetClock(uint32_t tick);

// Called at the start of every PeekMessageA, before the queue is looked at,
// so a test can act "between passes" of a frame loop (post a message, press a
// key, move the clock). Null removes the hook.
typedef void (*KvPeekHook)(void* context);
KV_DEVICE_EXPORT void kvSetPeekHook(KvPeekHook hook, void* context);
// Number of PeekMessageA calls since the last reset.
KV_DEVICE_EXPORT uint64_t kvPeekCount(void);
KV_DEVICE_EXPORT void kvResetPeekCount(void);

// ---- Debugger output ----------------------------------------------------
// Everything written with OutputDebugStringA since the last clear.
KV_DEVICE_EXPORT const char* kvDebugOutput(void);
KV_DEVICE_EXPORT void kvClearDebugOutput(void);

// ---- GDI census and faults ----------------------------------------------
KV_DEVICE_EXPORT int kvLiveGdiObjects(void);  // bitmaps not yet deleted
KV_DEVICE_EXPORT int kvLiveDCs(void);         // memory DCs not yet deleted
// Makes the next n CreateCompatibleDC calls fail (answer NULL).
KV_DEVICE_EXPORT void kvFailDCCreations(int n);
// Makes the next n CreateDIBSection / CreateBitmap calls fail.
KV_DEVICE_EXPORT void kvFailBitmapCreations(int n);
// 0 routes every BitBlt through the generic per-pixel path (the reference
// that the fast row routines are tested against); 1 (default) uses the row
// routines, with the processor's vector instructions where it has them; 2
// uses the row routines in plain C++ only; 3 uses them with vectors of 16
// bytes only (no AVX2), so that those kernels can be tested on any machine.
KV_DEVICE_EXPORT void kvSetBlitFastPaths(int enabled);
// The kind of copy in use, as kvSetBlitFastPaths takes it (1 on Windows).
KV_DEVICE_EXPORT int kvBlitFastPaths(void);
// Number of CreateCompatibleDC / BitBlt calls since the last reset.
KV_DEVICE_EXPORT uint64_t kvDCCreations(void);
KV_DEVICE_EXPORT uint64_t kvBlitCount(void);
KV_DEVICE_EXPORT void kvResetGdiCounters(void);

// ---- Watching the copies into one bitmap -------------------------------
// Records every BitBlt whose destination DC has `bitmap` selected, as the
// destination rectangle asked for (before clipping). A window's framebuffer
// is watched this way to see what the plugin copied to the control.
typedef struct KvBlitRecord {
  int x, y, width, height;
  DWORD rop;
} KvBlitRecord;
KV_DEVICE_EXPORT void kvWatchBitmap(HBITMAP bitmap);  // null stops watching
KV_DEVICE_EXPORT int kvWatchedBlitCount(void);
KV_DEVICE_EXPORT KvBlitRecord kvWatchedBlit(int index);
KV_DEVICE_EXPORT void kvClearWatchedBlits(void);

#ifdef __cplusplus
}
#endif
