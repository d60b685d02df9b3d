/*
 * Implements the control's callbacks, property accessors and methods, and the tables that give
 * them to the host. Construction puts the record in a known empty state, opening adds the runtime
 * helpers, and closing marks the record closed before releasing what it holds. In between,
 * setters, methods and redraw work on the same SurfaceData and leave the drawing to the compose
 * code. Buffers can be missing, so the code here tests for them before it rebuilds or composes.
 */
#include "surface/surface.h"

#include <limits.h>
#include <stdlib.h>
#include <new>

#include "bitmap/blitter.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "collide/collision_manager.h"
#include "compose/buffers.h"
#include "compose/compose.h"
#include "compose/compose_state.h"
#include "compose/screen_shift.h"
#include "compose/scroll.h"
#include "plugin/host_services.h"
#include "plugin/sprite_data.h"
#include "plugin/wrap.h"
#include "surface/frame_loop.h"
#include "surface/image_cache.h"
#include "surface/keyboard.h"
#include "surface/sprite_list.h"

namespace {

// Gives the untyped event instance its PaintTile signature. constructCallback hands over this
// function, not a handler, so each call looks the handler up anew.
PaintTileHandler paintTileHandlerOf(const SurfaceData* s) {
  return reinterpret_cast<PaintTileHandler>(surfaceEventHandler(s, kEventPaintTile));
}

// Nulls the pointers that are created on demand later and deleted by closeCallback, so a surface
// that was never opened can still be closed. The control is stored because surfaceEventHandler
// needs it.
extern "C" void constructCallback(HostObject control) {
  SurfaceData* s = surfaceDataOf(control);
  handPaintTileLookup(&paintTileHandlerOf);
  s->sprites.growStep = 64;
  s->imageCache.growStep = 16;
  s->depth = 8;
  s->control = control;
  s->running = 0;
  s->bufferOriginX = 64;
  s->bufferOriginY = 64;
  s->clickToStop = 1;
  s->backdrop = nullptr;
  s->backdropBitmap = nullptr;
  s->blitter = nullptr;
  s->screenBuffer = nullptr;
  s->backgroundBuffer = nullptr;
  s->target = nullptr;
  s->dirtyCells = nullptr;
  s->composition = nullptr;
  s->cleanCells = 0;
  s->collisions = nullptr;
}

extern "C" void openCallback(HostObject control) {
  if (!hostsvc::inRuntime()) return;
  SurfaceData* s = surfaceDataOf(control);
  if (!s->blitter) s->blitter = new (std::nothrow) Blitter;
  // Pictures cached before there was a blitter get their bitmaps now.
  makeMissingBitmaps(s);
  // Asked after the blitter is made, which is needed with or without collisions. Without a handler
  // there is no manager, and attachSprite and detachSprite test for that.
  if (!surfaceEventHandler(s, kEventCollision)) return;
  // Without memory for a manager the surface runs without collisions.
  if (!s->collisions) s->collisions = new (std::nothrow) CollisionManager(s);
}

// Takes the pointer by reference so that the field itself becomes null and later tests see the
// object is gone; deleting null does nothing.
template <class T>
void destroy(T*& field) {
  delete field;
  field = nullptr;
}

extern "C" void closeCallback(HostObject control) {
  SurfaceData* s = surfaceDataOf(control);
  // The host closes a control once, but the application may go on calling
  // it: nothing may then take a reference that only this callback returns.
  s->closed = 1;
  while (s->sprites.count > 0) closeSprite(s->sprites.get<SpriteData>(s->sprites.count - 1));
  // The sprites go before the objects below: closeSprite reaches detachSprite, which still uses
  // the buffers, the image cache and the collision manager.
  s->sprites.clear();
  destroy(s->blitter);
  destroy(s->screenBuffer);
  destroy(s->backgroundBuffer);
  destroy(s->backdropBitmap);
  destroy(s->target);
  free(s->dirtyCells);
  s->dirtyCells = nullptr;
  destroy(s->composition);
  if (CollisionManager* manager = s->collisions) {
    // The field is emptied before the manager is destroyed, so code that reads it meanwhile finds
    // no manager.
    s->collisions = nullptr;
    destroyCollisionManager(manager);
  }
  if (s->backdrop) {
    hostsvc::unlock(s->backdrop);
    s->backdrop = nullptr;
  }
  // Entries can remain here: detachSprite releases only for a sprite that has a bitmap, so an
  // entry whose bitmap could not be made keeps its count and its picture lock until now.
  clearImageCache(s);
}

extern "C" void redrawCallback(HostObject control, HostObject graphics) {
  SurfaceData* s = surfaceDataOf(control);
  const ControlBounds b = hostsvc::controlBounds(control);
  const int32_t w = int32_t(b.right) - b.left;
  const int32_t h = int32_t(b.bottom) - b.top;
  if (hostsvc::inRuntime()) {
    if (!s->blitter) return;  // never opened: nothing to show yet
    // Made at the first redraw and then kept; until it exists, scrollMethod does not compose.
    if (!s->target) s->target = s->blitter->newGraphicsTarget(control);
    redrawSurface(s);
    return;
  }
  // Outside the runtime openCallback makes no blitter, so the control is drawn as a plain
  // rectangle in colour 0, black.
  hostsvc::setPropValueInt(graphics, "ForeColor", 0);
  auto fillRect = reinterpret_cast<FillRectMethod>(
      hostsvc::loadObjectMethod(graphics, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
  if (fillRect) fillRect(graphics, 0, 0, lo16(w), lo16(h));
}

extern "C" void setDepth(HostObject control, intptr_t, intptr_t value) {
  SurfaceData* s = surfaceDataOf(control);
  const int32_t v = int32_t(value);
  // No bitmap can be made at depth 0: values below 1 map up to 8, as 1 to 7 do.
  const int32_t mapped = v <= 8 ? 8 : v <= 16 ? 16 : 32;
  // Compared after mapping: going from 8 to 5 rebuilds nothing, while 9 becomes 16 and 17 becomes
  // 32.
  if (mapped == s->depth) return;
  s->depth = mapped;
  if (hostsvc::inRuntime() && s->backgroundBuffer) rebuildBuffers(s);
}

extern "C" void setBackdrop(HostObject control, intptr_t, intptr_t value) {
  SurfaceData* s = surfaceDataOf(control);
  HostObject picture = reinterpret_cast<HostObject>(value);
  if (s->closed) return;
  // Locked before the old one is dropped: the same picture again stays alive.
  hostsvc::lock(picture);
  if (s->backdrop) hostsvc::unlock(s->backdrop);
  destroy(s->backdropBitmap);
  s->backdrop = picture;
  if (hostsvc::inRuntime() && s->backgroundBuffer) rebuildBuffers(s);
}

// param is the number in the property table's offset column, such as 2 for SurfaceWidth. The
// bounds hold edges, so left 10 and right 266 give a width of 256.
extern "C" intptr_t getBounds(HostObject control, intptr_t param) {
  const ControlBounds b = hostsvc::controlBounds(control);
  switch (param) {
    case 0: return b.left;
    case 1: return b.top;
    case 2: return int32_t(b.right) - int32_t(b.left);
    case 3: return int32_t(b.bottom) - int32_t(b.top);
    default: return 0;
  }
}

extern "C" void setBounds(HostObject control, intptr_t param, intptr_t value) {
  // A width or height below 1 is ignored; left and top (0 and 1) may be negative.
  if ((param == 2 || param == 3) && int32_t(value) < 1) return;
  hostsvc::ctlPosSet(control, int32_t(param), int32_t(value));
}

// Serves both Stop and Close in the method table. It just clears the running flag; releasing is
// left to closeCallback.
extern "C" void stopMethod(HostObject control) { surfaceDataOf(control)->running = 0; }

extern "C" HostObject newSpriteMethod(HostObject control, HostObject picture, int32_t x, int32_t y) {
  SurfaceData* s = surfaceDataOf(control);
  HostObject object = hostsvc::newInstance("Sprite");
  if (!object) return nullptr;
  SpriteData* sprite = spriteDataOf(object);
  sprite->x = x;
  sprite->y = y;
  // Above every attached sprite: at the top priority it stays there, beside the last one.
  if (s->sprites.count > 0) {
    // The list ascends by priority, so its last sprite holds the highest: after 0, 3 and 7 the new
    // one gets 8. INT32_MAX is kept because adding 1 would overflow.
    const int32_t last = s->sprites.get<SpriteData>(s->sprites.count - 1)->priority;
    sprite->priority = last == INT32_MAX ? last : last + 1;
  }
  // The priority is set by now, as attachSprite sorts by it. Once attached, the sprite gets its
  // bitmap from setSpriteImage; on a closed surface it keeps the picture but gets no bitmap.
  if (!s->closed) attachSprite(s, sprite);
  setSpriteImage(sprite, picture);
  return object;
}

extern "C" void attachMethod(HostObject control, HostObject sprite) {
  SurfaceData* s = surfaceDataOf(control);
  if (!sprite || s->closed) return;
  attachSprite(s, spriteDataOf(sprite));
}

extern "C" void scrollMethod(HostObject control, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  SurfaceData* s = surfaceDataOf(control);
  hostsvc::lock(control);  // PaintTile handlers run inside the scroll
  scrollView(s, dx, dy, true);
  // The buffers are tested after the scroll, since a PaintTile handler may have closed the
  // surface. While Run is active, composing is left to its frames.
  if (s->screenBuffer && s->backgroundBuffer && s->target && !s->running) composeFrame(s);
  shiftScreen(s);  // not composed now
  hostsvc::unlock(control);
}

extern "C" void paintTileMethod(HostObject control, int32_t column, int32_t row) {
  hostsvc::lock(control);  // the PaintTile handler runs inside
  repaintTile(surfaceDataOf(control), column, row);
  hostsvc::unlock(control);
}

// Casts a function of any signature to the number type of the property table's accessor columns;
// method does the same for the pointers of the method table.
template <class F>
Word fn(F* f) {
  return reinterpret_cast<Word>(f);
}

template <class F>
void* method(F* f) {
  return reinterpret_cast<void*>(f);
}

// clang-format off
PropertyEntry gSurfaceProperties[] = {
    {"Behavior", "FrameSpeed", "Integer", 0, StandardAccessor, StandardAccessor, offsetof(SurfaceData, frameSpeed), {}},
    {"Behavior", "ClickToStop", "Boolean", 0, StandardAccessor, StandardAccessor, offsetof(SurfaceData, clickToStop), {}},
    {"Behavior", "ClickToClose", "Boolean", 2, StandardAccessor, StandardAccessor, offsetof(SurfaceData, clickToStop), {}},
    {"Appearance", "Backdrop", "Picture", 0, StandardAccessor, fn(setBackdrop), offsetof(SurfaceData, backdrop), {}},
    {"Appearance", "Depth", "Integer", 0, StandardAccessor, fn(setDepth), offsetof(SurfaceData, depth), {}},
    {"Appearance", "SurfaceWidth", "Integer", 0, fn(getBounds), fn(setBounds), 2, {}},
    {"Appearance", "SurfaceHeight", "Integer", 0, fn(getBounds), fn(setBounds), 3, {}},
    {"Appearance", "SurfaceLeft", "Integer", 0, fn(getBounds), fn(setBounds), 0, {}},
    {"Appearance", "SurfaceTop", "Integer", 0, fn(getBounds), fn(setBounds), 1, {}},
    {nullptr, "ScrollY", "Integer", 2, StandardAccessor, StandardAccessor, offsetof(SurfaceData, scrollY), {}},
    {nullptr, "ScrollX", "Integer", 2, StandardAccessor, StandardAccessor, offsetof(SurfaceData, scrollX), {}},
};
// clang-format on

MethodEntry gSurfaceMethods[] = {
    {method(surfaceRun), 0, "Run", 0},
    {method(stopMethod), 0, "Close", 0},
    {method(stopMethod), 0, "Stop", 0},
    {method(newSpriteMethod), 0, "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite", 0},
    {method(attachMethod), 0, "Attach(s as Sprite)", 0},
    {method(surfaceKeyTest), 0, "KeyTest(KeyCode as Integer) as Boolean", 0},
    {method(scrollMethod), 0, "Scroll(dx as Integer, dy as Integer)", 0},
    {method(surfaceUpdate), 0, "Update", 0},
    {method(paintTileMethod), 0, "PaintTile(XPos as Integer, YPos as Integer)", 0},
};

// The order must match SurfaceEvent, whose values index this table: kEventCollision is 2, the
// third entry.
EventEntry gSurfaceEvents[] = {
    {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", 0},
    {"NextFrame()", 0},
    {"Collision(s1 as Sprite, s2 as Sprite)", 0},
};

// Filled by position, so a callback in the wrong slot would be called with another one's
// arguments.
CallbackTable gSurfaceCallbacks = {constructCallback, 0, redrawCallback, {}, openCallback, closeCallback, {}};

}  // namespace

// clang-format off
ControlRecord gSurfaceControl = {
    9, "SpriteSurface", sizeof(SurfaceData), 0, {188, 189, 256, 192},
    gSurfaceProperties, sizeof(gSurfaceProperties) / sizeof(gSurfaceProperties[0]),
    gSurfaceMethods, sizeof(gSurfaceMethods) / sizeof(gSurfaceMethods[0]),
    gSurfaceEvents, sizeof(gSurfaceEvents) / sizeof(gSurfaceEvents[0]),
    &gSurfaceCallbacks, 0, {},
};
// clang-format on

void* surfaceEventHandler(const SurfaceData* surface, SurfaceEvent event) {
  return hostsvc::eventInstance(surface->control, gSurfaceControl.events[event].eventToken);
}
