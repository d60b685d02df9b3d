// Event handlers per control. "GetEventInstance" answers with a trampoline
// of the event's C signature when the control has a handler; the trampoline
// finds the handler by its control argument, so one address serves every
// control. No exception reaches the plugin.

#include <exception>
#include <type_traits>

#include "host/host_impl.h"

namespace host {
namespace {

// Runs a copy of the handler (it may remove itself or close the control).
template <class F, class... A>
void run(const char* event, const F& handler, A... args) {
  // A control's entry may hold a handler for one event and nothing for the others, and calling an
  // empty std::function would throw.
  if (!handler) return;
  F copy = handler;
  try {
    copy(args...);
  } catch (const std::exception& e) {
    currentImpl().error(std::string("the ") + event + " handler threw: " + e.what());
  } catch (...) {
    currentImpl().error(std::string("the ") + event + " handler threw");
  }
}

// Uses find rather than operator[], so raising an event never creates an entry. The pointer leads
// into the map and stays good while other controls are added, but not once this control's entry is
// erased, which is why run() works on a copy.
Handlers* handlersOf(HostObject control, const char* event) {
  Runtime::Impl& h = currentImpl();
  h.use(control, event);
  auto it = h.handlers.find(control);
  return it == h.handlers.end() ? nullptr : &it->second;
}

// The handler is looked up at each call, so one installed later takes effect behind an address the
// plugin already holds, and a removed one makes the call do nothing.
extern "C" void kvhost_nextFrameTrampoline(HostObject control) noexcept {
  if (Handlers* hs = handlersOf(control, "NextFrame")) run("NextFrame", hs->nextFrame, control);
}

extern "C" void kvhost_paintTileTrampoline(HostObject control, HostObject g, int32_t column, int32_t row) noexcept {
  if (Handlers* hs = handlersOf(control, "PaintTile")) run("PaintTile", hs->paintTile, control, g, column, row);
}

extern "C" void kvhost_collisionTrampoline(HostObject control, HostObject s1, HostObject s2) noexcept {
  if (Handlers* hs = handlersOf(control, "Collision")) run("Collision", hs->collision, control, s1, s2);
}

// Event handlers keep the signatures the plugin calls them with.
static_assert(std::is_convertible_v<decltype(&kvhost_nextFrameTrampoline), NextFrameHandler>);
static_assert(std::is_convertible_v<decltype(&kvhost_paintTileTrampoline), PaintTileHandler>);
static_assert(std::is_convertible_v<decltype(&kvhost_collisionTrampoline), CollisionHandler>);

const char* const kEventNames[] = {"NextFrame", "PaintTile", "Collision"};

// The control's handlers, where one for `event` may go. A control knows
// which events it handles from its opening on (a surface makes its
// collision manager then, or never): a handler for an event it did not
// handle when it opened is a host error and is not installed (null then).
// One that it did handle may be replaced or removed.
Handlers* slot(Runtime::Impl& h, HostObject control, EventKind event, bool installing) {
  Object& o = h.use(control, "installing a handler");
  if (o.cls->kind != ClassDef::Kind::Control)
    h.fatal("an event handler for a " + o.cls->name + " object, not a control");
  if (installing && o.control->opened && !o.control->handledWhenOpened[int(event)]) {
    h.error(std::string("a ") + kEventNames[int(event)] + " handler was installed on the " + o.cls->name + " control " +
            describe(control) +
            " after it opened: a control knows its handlers when it opens, so install them in "
            "addControl's beforeOpen; this one was not installed");
    return nullptr;
  }
  return &h.handlers[control];
}

}  // namespace

void Runtime::Impl::noteHandlersAtOpen(Object& control) {
  auto it = handlers.find(control.address);
  if (it == handlers.end()) return;
  bool* handled = control.control->handledWhenOpened;
  handled[int(EventKind::NextFrame)] = bool(it->second.nextFrame);
  handled[int(EventKind::PaintTile)] = bool(it->second.paintTile);
  handled[int(EventKind::Collision)] = bool(it->second.collision);
}

void Runtime::onNextFrame(HostObject control, std::function<void(HostObject)> handler) {
  if (Handlers* hs = slot(*impl_, control, EventKind::NextFrame, bool(handler))) hs->nextFrame = std::move(handler);
}

void Runtime::onPaintTile(HostObject control, std::function<void(HostObject, HostObject, int32_t, int32_t)> handler) {
  if (Handlers* hs = slot(*impl_, control, EventKind::PaintTile, bool(handler))) hs->paintTile = std::move(handler);
}

void Runtime::onCollision(HostObject control, std::function<void(HostObject, HostObject, HostObject)> handler) {
  if (Handlers* hs = slot(*impl_, control, EventKind::Collision, bool(handler))) hs->collision = std::move(handler);
}

}  // namespace host

extern "C" void* kvhost_GetEventInstance(HostObject control, uintptr_t eventToken) noexcept {
  host::Runtime::Impl& h = host::serviceImpl("GetEventInstance");
  host::Object* o = h.serviceObject(control, "GetEventInstance", host::ClassDef::Kind::Control);
  if (!o) return nullptr;
  auto event = h.events.find(eventToken);
  if (event == h.events.end() || event->second.cls != o->cls) {
    h.error("\"GetEventInstance\" was asked for the token " + std::to_string(eventToken) + ", which is no event of " +
            o->cls->name);
    return nullptr;
  }
  auto it = h.handlers.find(control);
  if (it == h.handlers.end()) return nullptr;
  const host::Handlers& hs = it->second;
  auto trampoline = [](bool installed, auto* f) { return installed ? reinterpret_cast<void*>(f) : nullptr; };
  switch (event->second.kind) {
    case host::EventKind::NextFrame: return trampoline(bool(hs.nextFrame), &host::kvhost_nextFrameTrampoline);
    case host::EventKind::PaintTile: return trampoline(bool(hs.paintTile), &host::kvhost_paintTileTrampoline);
    case host::EventKind::Collision: return trampoline(bool(hs.collision), &host::kvhost_collisionTrampoline);
    case host::EventKind::Other: break;
  }
  return nullptr;
}
