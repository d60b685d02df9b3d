// Controls on windows: their bounds and visibility, their lifecycle
// callbacks (open in a running application, close exactly once), and the
// services through which the plugin reads and moves them.

#include "host/host_impl.h"

namespace host {
namespace {

// Fatal for an object that has no control state, so callers use the returned reference without a
// check of their own. `what` is the operation named in the message.
ControlState& controlOf(const Runtime::Impl& h, HostObject control, const char* what) {
  Object& o = h.use(control, what);
  if (!o.control) h.fatal(std::string(what) + " on a " + o.cls->name + " object, not a control");
  return *o.control;
}

// Wraps instead of clamping: the low 16 bits are read as a signed number, so 40000 becomes -25536
// and 70000 becomes 4464.
int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

void Runtime::Impl::closeControl(Object& o) {
  ControlState& cs = *o.control;
  if (cs.closed) return;
  // Set before the callback runs: a close callback that closes or removes the same control comes
  // back here and returns at once, so the callback runs at most once per control.
  cs.closed = true;
  const CallbackTable* callbacks = o.cls->callbacks();
  if (callbacks && callbacks->closeCallback) callbacks->closeCallback(o.address);
}

void Runtime::Impl::removeControl(Object& o) {
  closeControl(o);
  // The close may have taken the control off its window already.
  if (o.life == Object::Life::Released || !o.control || !o.control->window) return;
  HostObject window = o.control->window;
  // The window link goes before the list entry and the lock. A later removal finds no window and
  // returns early, so the window's lock is dropped once.
  o.control->window = nullptr;
  auto& list = find(window)->window->controls;
  std::erase(list, o.address);
  // Last, because it may drop the final lock and release the control; `o` must not be touched
  // after it.
  unlock(o, "removeControl");
}

// Closes a control that was released without being removed first. The handlers are erased after
// the close, so they are still installed while the close callback runs, and no entry stays behind
// under an address that no longer names this control.
void Runtime::Impl::releaseControl(Object& o) {
  closeControl(o);
  handlers.erase(o.address);
}

// The order is fixed: construct, put on the window, let the application install handlers, then
// open. The bounds and the window are stored before the constructor runs, so code called from it
// can already read them.
HostObject Runtime::addControl(HostObject window, const std::string& className, int32_t left, int32_t top,
                               int32_t width, int32_t height,
                               const std::function<void(HostObject control)>& beforeOpen) {
  Impl& h = *impl_;
  Object& w = h.use(window, "addControl");
  if (!w.window) h.fatal("addControl on a " + w.cls->name + " object, not a window");
  const ClassDef* cls = h.findClass(className);
  if (!cls || cls->kind != ClassDef::Kind::Control)
    h.fatal("addControl of " + className + ", which is no control class");
  HostObject control = h.allocate(*cls);
  if (!control) return nullptr;
  Object& o = *h.find(control);
  *o.control = ControlState{window, left, top, width, height};
  if (ConstructCallback construct = cls->construct()) construct(control);
  // Counted directly, on top of the lock that goes to the caller. removeControl gives this one
  // back, so the control outlives its removal for as long as the caller keeps its own.
  ++o.locks;  // the window's
  w.window->controls.push_back(control);
  if (beforeOpen) beforeOpen(control);
  // In the designer the control stays unopened: no open callback runs, and handlers may still be
  // installed at any later time.
  if (h.settings.runtime) {
    // Both this flag and the record of handlers must be in place before the open callback. A
    // handler installed from inside that callback, for an event that had none, is then refused
    // like any later one.
    o.control->opened = true;
    h.noteHandlersAtOpen(o);
    const CallbackTable* callbacks = cls->callbacks();
    if (callbacks && callbacks->openCallback) callbacks->openCallback(control);
  }
  return control;
}

// The first call is there for its checks alone: it stops the program when the object is no
// control.
void Runtime::removeControl(HostObject control) {
  controlOf(*impl_, control, "removeControl");
  impl_->removeControl(*impl_->find(control));
}

void Runtime::redraw(HostObject control) {
  Impl& h = *impl_;
  ControlState& cs = controlOf(h, control, "redraw");
  if (!cs.window) h.fatal("redraw of a control that is on no window");
  const CallbackTable* callbacks = h.find(control)->cls->callbacks();
  if (!callbacks || !callbacks->redrawCallback) return;
  // The new graphics takes its own lock on the window, so its target stays alive even if the
  // callback removes the control.
  HostObject g = h.newGraphics(cs.window);
  if (!g) {
    h.error("no memory for the graphics of a redraw");
    return;
  }
  *h.find(g)->graphics = GraphicsState{cs.window, 0, true, cs.left, cs.top, cs.width, cs.height};
  callbacks->redrawCallback(control, g);
  unlock(g);
}

// Values are stored as given, negative ones included, and nothing is repainted.
void Runtime::setBounds(HostObject control, int32_t left, int32_t top, int32_t width, int32_t height) {
  ControlState& cs = controlOf(*impl_, control, "setBounds");
  cs.left = left;
  cs.top = top;
  cs.width = width;
  cs.height = height;
}

// The order is top, left, bottom, right. The far edges are added in 64 bits and then cut to 16:
// left 32000 with width 1000 gives 33000, which is reported as -32536.
ControlBounds Runtime::bounds(HostObject control) const {
  const ControlState& cs = controlOf(*impl_, control, "bounds");
  return {low16(cs.top), low16(cs.left), low16(int64_t(cs.top) + cs.height), low16(int64_t(cs.left) + cs.width)};
}

void Runtime::setVisible(HostObject control, bool visible) {
  controlOf(*impl_, control, "setVisible").visible = visible;
}

void Runtime::setTabPanelVisible(HostObject control, bool visible) {
  controlOf(*impl_, control, "setTabPanelVisible").tabPanelVisible = visible;
}

}  // namespace host

using host::ClassDef;
using host::Runtime;

// When the object is refused, `out` still gets a default record, so the caller does not read stale
// bounds.
extern "C" void kvhost_GetControlBounds(HostObject control, ControlBounds* out) noexcept {
  Runtime::Impl& h = host::serviceImpl("GetControlBounds");
  host::Object* o = h.serviceObject(control, "GetControlBounds", ClassDef::Kind::Control);
  if (!out) {
    h.error("\"GetControlBounds\" was given nothing to fill");
    return;
  }
  *out = o ? Runtime::current().bounds(control) : ControlBounds{};
}

// Changes one value at a time. Selector 0 with the value 50 moves the left edge and keeps the
// width, so the right edge that bounds() derives moves along. An unknown selector is recorded as
// an error and changes nothing.
extern "C" void kvhost_ctlPosSetter(HostObject control, int32_t selector, int32_t value) noexcept {
  Runtime::Impl& h = host::serviceImpl("ctlPosSetter");
  host::Object* o = h.serviceObject(control, "ctlPosSetter", ClassDef::Kind::Control);
  if (!o) return;
  host::ControlState& cs = *o->control;
  switch (selector) {
    case 0: cs.left = value; break;
    case 1: cs.top = value; break;
    case 2: cs.width = value; break;
    case 3: cs.height = value; break;
    default: h.error("\"ctlPosSetter\" was given the selector " + std::to_string(selector));
  }
}

extern "C" int32_t kvhost_GetControlVisible(HostObject control) noexcept {
  Runtime::Impl& h = host::serviceImpl("GetControlVisible");
  host::Object* o = h.serviceObject(control, "GetControlVisible", ClassDef::Kind::Control);
  return o && o->control->visible ? 1 : 0;
}

extern "C" int32_t kvhost_GetTabPanelVisible(HostObject control) noexcept {
  Runtime::Impl& h = host::serviceImpl("GetTabPanelVisible");
  host::Object* o = h.serviceObject(control, "GetTabPanelVisible", ClassDef::Kind::Control);
  return o && o->control->tabPanelVisible ? 1 : 0;
}

// Null for a control that is on no window. The lock on the new graphics passes to the caller, who
// must give it back.
extern "C" HostObject kvhost_KOVAGetControlGraphics(HostObject control) noexcept {
  Runtime::Impl& h = host::serviceImpl("KOVAGetControlGraphics");
  host::Object* o = h.serviceObject(control, "KOVAGetControlGraphics", ClassDef::Kind::Control);
  return o && o->control->window ? h.newGraphics(o->control->window) : nullptr;
}
