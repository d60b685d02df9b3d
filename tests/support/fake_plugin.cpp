/*
 * Keeps the resolver passed to entry() in a global, and every later call to the host goes through
 * it by name, so entry() has to run before the functions here can reach the host. entry() hands
 * over two records whose tables point at the accessors, methods and callbacks below. The host
 * calls those, and they change the instance's data block; the construct, open, close and redraw
 * callbacks also append to one shared log. Events run the other way: a raise function asks the
 * host for a handler and calls it.
 */
#include "tests/support/fake_plugin.h"

#include <stddef.h>

namespace kvtest::fake {
namespace {

// Null until entry() runs; service() then answers null, and the callers here skip the call.
HostResolver gResolver = nullptr;
Log gLog;

// The cast is unchecked: F has to be the signature the host uses for the service of that name. A
// null answer stays null, so callers test it before calling.
template <class F>
F svc(const char* name) {
  return reinterpret_cast<F>(service(name));
}

void lockObject(HostObject o) {
  if (auto f = svc<KOVALockObjectFn>("KOVALockObject")) f(o);
}

void unlockObject(HostObject o) {
  if (auto f = svc<KOVAUnlockObjectFn>("KOVAUnlockObject")) f(o);
}

extern "C" void widgetConstruct(HostObject object) {
  widget(object)->constructed = 1;
  gLog.calls.push_back("construct Widget");
}

// param comes from the property's table row and indexes slots unchecked, so a row may only use 0
// to 3. The setter stores ten times the value: setting Slot3 to 4 puts 40 in slots[3], and the
// getter answers 40, which shows that the custom setter ran and not a plain store.
extern "C" intptr_t getSlot(HostObject object, intptr_t param) { return widget(object)->slots[param]; }
extern "C" void setSlot(HostObject object, intptr_t param, intptr_t value) {
  widget(object)->slots[param] = int32_t(value) * 10;
}

extern "C" void bump(HostObject object) { ++widget(object)->count; }
extern "C" int32_t add(HostObject object, int32_t n) { return widget(object)->count += n; }
extern "C" bool isBig(HostObject object, int32_t limit) { return widget(object)->count > limit; }
// True is stored as 7, so a host that passes the raw byte on can be told from one that reduces it
// to 1.
extern "C" void setFlag(HostObject object, bool on) { widget(object)->flag = on ? 7 : 0; }
// The new picture is locked before the old one is unlocked. In the other order, keeping the same
// picture again could drop its last lock on the way.
extern "C" void keep(HostObject object, HostObject picture) {
  WidgetData* w = widget(object);
  lockObject(picture);
  unlockObject(w->kept);
  w->kept = picture;
}
extern "C" HostObject spawn(HostObject, int32_t n) {
  auto make = svc<PluginNewInstanceFn>("PluginNewInstance");
  HostObject o = make ? make("Widget") : nullptr;
  if (o) widget(o)->count = n;
  return o;
}
// The weights differ so that swapped arguments show: 1, 2, 3, 4 gives 1 + 4 + 9 + 16 = 30, while
// 2, 1, 3, 4 gives 29.
extern "C" int32_t sum4(HostObject, int32_t a, int32_t b, int32_t c, int32_t d) { return a + 2 * b + 3 * c + 4 * d; }
// Each argument has its own decimal place while a and c stay within 0 to 9: a = 2, a picture, true
// and c = 5 give 1125.
extern "C" int32_t mix(HostObject, int32_t a, HostObject p, bool b, int32_t c) {
  return (p ? 1000 : 0) + (b ? 100 : 0) + a * 10 + c;
}

extern "C" void gadgetConstruct(HostObject control) {
  ++gadget(control)->constructs;
  gLog.calls.push_back("construct Gadget");
}
extern "C" void gadgetOpen(HostObject control) {
  ++gadget(control)->opens;
  gLog.calls.push_back("open");
}
extern "C" void gadgetClose(HostObject control) {
  ++gadget(control)->closes;
  gLog.calls.push_back("close");
}
extern "C" void gadgetRedraw(HostObject control, HostObject graphics) {
  ++gadget(control)->redraws;
  gLog.lastRedrawGraphics = graphics;
  gLog.calls.push_back("redraw");
  // Paints itself in the colour of its Value, one pixel beyond every edge:
  // the graphics keeps the paint inside the control.
  ControlBounds b{};
  // For a control of 100 x 50 the fill below is 102 x 52 from (-1, -1). Without the service the
  // bounds stay zero and the fill is 2 x 2.
  if (auto f = svc<GetControlBoundsFn>("GetControlBounds")) f(control, &b);
  // Set before the fill, because FillRect takes no colour argument.
  if (auto f = svc<KOVASetPropValueIntFn>("KOVASetPropValueInt")) f(graphics, "ForeColor", gadget(control)->value);
  // The method is found by its declaration text, and the cast to FillRectMethod holds only for
  // that signature.
  auto load = svc<KOVALoadObjectMethodFn>("KOVALoadObjectMethod");
  auto fill = load ? reinterpret_cast<FillRectMethod>(
                         load(graphics, "FillRect( x as integer, y as integer, w as integer, h as integer)"))
                   : nullptr;
  if (fill) fill(graphics, -1, -1, b.right - b.left + 2, b.bottom - b.top + 2);
}

// An accessor field holds either StandardAccessor or a function's address, so the address has to
// go in as a Word.
template <class F>
Word fn(F* f) {
  return reinterpret_cast<Word>(f);
}

template <class F>
void* method(F* f) {
  return reinterpret_cast<void*>(f);
}

// The number after the two accessors has two uses: with StandardAccessor it is the field's byte
// offset in WidgetData, with getSlot and setSlot it is the param they receive. ReadOnly has 0 in
// place of a setter.
PropertyEntry widgetProperties[] = {
    {"Behavior", "Count", "Integer", 0, StandardAccessor, StandardAccessor, offsetof(WidgetData, count), {}},
    {"Behavior", "Flag", "Boolean", 2, StandardAccessor, StandardAccessor, offsetof(WidgetData, flag), {}},
    {"Appearance", "Image", "Picture", 0, StandardAccessor, StandardAccessor, offsetof(WidgetData, image), {}},
    {nullptr, "Slot0", "Integer", 0, fn(getSlot), fn(setSlot), 0, {}},
    {nullptr, "Slot3", "Integer", 0, fn(getSlot), fn(setSlot), 3, {}},
    {nullptr, "ReadOnly", "Integer", 0, StandardAccessor, 0, offsetof(WidgetData, constructed), {}},
};

// Nothing ties a declaration string to the C++ function beside it, so the two have to be changed
// together.
MethodEntry widgetMethods[] = {
    {method(bump), 0, "Bump", 0},
    {method(add), 0, "Add(n as Integer) as Integer", 0},
    {method(isBig), 0, "IsBig(limit as Integer) as Boolean", 0},
    {method(setFlag), 0, "SetFlag(on as Boolean)", 0},
    {method(keep), 0, "Keep(p as Picture)", 0},
    {method(spawn), 0, "Spawn(n as Integer) as Widget", 0},
    {method(sum4), 0, "Sum4(a as Integer, b as Integer, c as Integer, d as Integer) as Integer", 0},
    {method(mix), 0, "Mix(a as integer, p AS picture, b as boolean, c as integer) as integer", 0},
};

PropertyEntry gadgetProperties[] = {
    {"Behavior", "Value", "Integer", 0, StandardAccessor, StandardAccessor, offsetof(GadgetData, value), {}},
};

// The order of the rows matters: the raise functions pick them by index, 0, 1 and 2, and cast to
// the matching handler type. A reordered table would call a handler with the wrong arguments.
EventEntry gadgetEvents[] = {
    {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", 0},
    {"NextFrame()", 0},
    {"Collision(s1 as Sprite, s2 as Sprite)", 0},
};

CallbackTable gadgetCallbacks = {gadgetConstruct, 0, gadgetRedraw, {}, gadgetOpen, gadgetClose, {}};

// index is not checked against the table. Null means that the service is missing or that the host
// answered null.
void* eventHandler(HostObject control, size_t index) {
  auto f = svc<GetEventInstanceFn>("GetEventInstance");
  return f ? f(control, gadgetRecord.events[index].eventToken) : nullptr;
}

}  // namespace

// clang-format off
ClassRecord widgetRecord = {9, "Widget", 0, sizeof(WidgetData), 0, widgetConstruct, 0, widgetProperties,
                            sizeof(widgetProperties) / sizeof(widgetProperties[0]), widgetMethods,
                            sizeof(widgetMethods) / sizeof(widgetMethods[0]), {}};
// clang-format on

// clang-format off
ControlRecord gadgetRecord = {9, "Gadget", sizeof(GadgetData), 0, {188, 189, 256, 192}, gadgetProperties,
                              sizeof(gadgetProperties) / sizeof(gadgetProperties[0]), nullptr, 0, gadgetEvents,
                              sizeof(gadgetEvents) / sizeof(gadgetEvents[0]), &gadgetCallbacks, 0, {}};
// clang-format on

Log& log() { return gLog; }

void* service(const char* name) { return gResolver ? gResolver(name) : nullptr; }

// The object's class is not compared with the record here, so passing anything but a Widget would
// read another layout.
WidgetData* widget(HostObject object) { return instanceDataOf<WidgetData>(object, widgetRecord.dataOffset); }
GadgetData* gadget(HostObject object) { return instanceDataOf<GadgetData>(object, gadgetRecord.dataOffset); }

// The resolver is stored first because svc() depends on it, and the log is emptied before
// registration so that a new run starts without old calls. A service the host lacks is skipped and
// the remaining steps still run.
extern "C" void entry(HostResolver resolver) {
  gResolver = resolver;
  gLog = Log{};
  if (auto announce = svc<RegisterPluginVersionFn>("RegisterPluginVersion")) announce(9);
  if (auto f = svc<PluginRegisterClassFn>("PluginRegisterClass")) f(&widgetRecord);
  if (auto f = svc<PluginRegisterControlFn>("PluginRegisterControl")) f(&gadgetRecord);
}

bool raiseNextFrame(HostObject control) {
  auto h = reinterpret_cast<NextFrameHandler>(eventHandler(control, 1));
  if (h) h(control);
  return h != nullptr;
}

// column and row reach the handler as the declaration's xpos and ypos.
bool raisePaintTile(HostObject control, HostObject graphics, int32_t column, int32_t row) {
  auto h = reinterpret_cast<PaintTileHandler>(eventHandler(control, 0));
  if (h) h(control, graphics, column, row);
  return h != nullptr;
}

bool raiseCollision(HostObject control, HostObject s1, HostObject s2) {
  auto h = reinterpret_cast<CollisionHandler>(eventHandler(control, 2));
  if (h) h(control, s1, s2);
  return h != nullptr;
}

}  // namespace kvtest::fake
