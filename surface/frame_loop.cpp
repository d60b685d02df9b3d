#include "surface/frame_loop.h"

#include <limits.h>

#include "collide/collision_manager.h"
#include "compose/buffers.h"
#include "compose/compose.h"
#include "plugin/host_services.h"
#include "surface/keyboard.h"
#include "surface/surface.h"

namespace {

// Milliseconds from one frame's start to the next: frameSpeed sixtieths of
// a second. A product beyond the 32-bit range saturates. A negative speed
// means a frame on every pass, as 0 does: added to a tick still below its
// size, a negative interval would wrap the next frame's tick to the far end
// of the clock.
int32_t frameInterval(int32_t frameSpeed) {
  int64_t product = int64_t(frameSpeed) * 100000;
  if (product > INT32_MAX) product = INT32_MAX;
  if (product < 0) product = 0;
  return int32_t(product / 6000);
}

}  // namespace

void raiseNextFrame(SurfaceData* surface) {
  keySnapshot(surface);
  if (auto handler = reinterpret_cast<NextFrameHandler>(surfaceEventHandler(surface, kEventNextFrame)))
    handler(surface->control);
}

void runFrame(SurfaceData* surface) {
  raiseNextFrame(surface);
  if (surface->collisions) {
    auto handler = reinterpret_cast<CollisionHandler>(surfaceEventHandler(surface, kEventCollision));
    surface->collisions->runPass(handler);
  }
  // A handler may have closed the surface, which releases the buffers.
  if (surface->screenBuffer && surface->backgroundBuffer && surface->target) composeFrame(surface);
}

extern "C" void surfaceRun(HostObject control) {
  SurfaceData* surface = surfaceDataOf(control);
  // Held before anything that runs application code (the build raises
  // PaintTile) and for the whole loop: a handler or a dispatched message may
  // close the control, and the host must not free its record under Run.
  hostsvc::lock(control);
  checkBufferSize(surface);
  if (surface->running || surface->closed) {
    hostsvc::unlock(control);
    return;
  }
  surface->running = 1;
  const int32_t interval = frameInterval(surface->frameSpeed);
  uint32_t nextFrameTick = 0;
  bool firstFrame = true;
  do {
    const uint32_t now = GetTickCount();
    // The difference, signed: a next-frame tick that wrapped past 0 is
    // still ahead of a clock that has not.
    if (firstFrame || int32_t(now - nextFrameTick) >= 0) {
      firstFrame = false;
      nextFrameTick = now + uint32_t(interval);
      retryMissingBuffers(surface);
      runFrame(surface);
    }
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit belongs to the application's own loop, which goes on
        // once Run returns: put it back with its exit code.
        PostQuitMessage(int(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (surface->clickToStop && (GetAsyncKeyState(VK_LBUTTON) & 0x8000)) surface->running = 0;
  } while (surface->running && !surface->closed);  // closed from a handler or a message
  surface->running = 0;
  hostsvc::unlock(control);
}

extern "C" void surfaceUpdate(HostObject control) {
  SurfaceData* surface = surfaceDataOf(control);
  if (hostsvc::controlVisible(control) == 0) return;
  if (hostsvc::tabPanelVisible(control) == 0) return;
  hostsvc::lock(control);  // a handler may close the control
  checkBufferSize(surface);
  runFrame(surface);
  hostsvc::unlock(control);
}
