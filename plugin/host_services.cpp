/*
 * Forwards each plugin call to a host function that is looked up by name. A wrapper takes its slot
 * from the one shared table, and the slot asks the stored resolver the first time and keeps the
 * pointer it gets. With no pointer, the wrapper does nothing or returns zero, false or null, so
 * callers need no test for an absent service. setResolver has to run before a wrapper can reach
 * the host, and running it again empties all the slots.
 */
#include "plugin/host_services.h"

namespace hostsvc {
namespace {

// While this is null no lookup is made, and each slot without a pointer counts as an absent
// service.
HostResolver gResolver = nullptr;

// One slot per service; `Fn` is the service's C signature.
template <class Fn>
struct Service {
  // The exact string handed to the resolver. It can differ from the slot's own name:
  // pictureGraphics asks for "pluginPictureGraphicsGetter".
  const char* name;
  Fn fn = nullptr;

  // Only a found pointer is kept. A null answer leaves fn null, so the next call asks again, and a
  // service that turns up later is picked up without a reset.
  Fn get() {
    if (!fn && gResolver) fn = reinterpret_cast<Fn>(gResolver(name));
    return fn;
  }
};

// The cast in get() trusts the type given here, so each Fn must match the host function's real
// signature and calling convention; the compiler cannot check the pair.
struct Table {
  Service<KOVAGetKVVersionFn> getKVVersion{"KOVAGetKVVersion"};
  Service<KOVAinRuntimeFn> inRuntime{"KOVAinRuntime"};
  Service<PluginRegisterClassFn> registerClass{"PluginRegisterClass"};
  Service<PluginRegisterControlFn> registerControl{"PluginRegisterControl"};
  Service<PluginNewInstanceFn> newInstance{"PluginNewInstance"};
  Service<KOVALockObjectFn> lock{"KOVALockObject"};
  Service<KOVAUnlockObjectFn> unlock{"KOVAUnlockObject"};
  Service<GetEventInstanceFn> eventInstance{"GetEventInstance"};
  Service<KOVALoadObjectMethodFn> loadObjectMethod{"KOVALoadObjectMethod"};
  Service<KOVASetPropValueIntFn> setPropValueInt{"KOVASetPropValueInt"};
  Service<GetControlBoundsFn> controlBounds{"GetControlBounds"};
  Service<ctlPosSetterFn> ctlPosSetter{"ctlPosSetter"};
  Service<GetControlVisibleFn> controlVisible{"GetControlVisible"};
  Service<GetTabPanelVisibleFn> tabPanelVisible{"GetTabPanelVisible"};
  Service<KOVAGetControlGraphicsFn> controlGraphics{"KOVAGetControlGraphics"};
  Service<KOVAGraphicsDCFn> graphicsDC{"KOVAGraphicsDC"};
  Service<lockPictureDescriptionFn> lockPictureDescription{"lockPictureDescription"};
  Service<unlockPictureDescriptionFn> unlockPictureDescription{"unlockPictureDescription"};
  Service<drawPicturePrimitiveFn> drawPicturePrimitive{"drawPicturePrimitive"};
  Service<pluginPictureGraphicsGetterFn> pictureGraphics{"pluginPictureGraphicsGetter"};
  Service<newPictureFn> newPicture{"newPicture"};
};

Table gTable;

}  // namespace

// A new resolver means a host that (re)started the library: every service is
// asked of it anew. Code linked into one process and started by several
// hosts in turn otherwise kept calling the services of the first.
void setResolver(HostResolver r) {
  gResolver = r;
  // A fresh Table brings back the names from its initialisers and sets each fn to null. After
  // setResolver(nullptr), for example, newInstance returns null even if the service was found
  // before.
  gTable = Table{};
}
HostResolver resolver() { return gResolver; }

double getKVVersion() {
  auto f = gTable.getKVVersion.get();
  return f ? f() : 0.0;
}
// False stands for an absent service as well as for the host's own answer; the caller cannot tell
// the two apart.
bool inRuntime() {
  auto f = gTable.inRuntime.get();
  return f ? f() : false;
}
void registerClass(ClassRecord* record) {
  if (auto f = gTable.registerClass.get()) f(record);
}
void registerControl(ControlRecord* record) {
  if (auto f = gTable.registerControl.get()) f(record);
}
HostObject newInstance(const char* className) {
  auto f = gTable.newInstance.get();
  return f ? f(className) : nullptr;
}
void lock(HostObject object) {
  if (auto f = gTable.lock.get()) f(object);
}
void unlock(HostObject object) {
  if (auto f = gTable.unlock.get()) f(object);
}
void* eventInstance(HostObject control, uintptr_t eventToken) {
  auto f = gTable.eventInstance.get();
  return f ? f(control, eventToken) : nullptr;
}
void* loadObjectMethod(HostObject object, const char* declaration) {
  auto f = gTable.loadObjectMethod.get();
  return f ? f(object, declaration) : nullptr;
}
bool setPropValueInt(HostObject object, const char* property, int32_t value) {
  auto f = gTable.setPropValueInt.get();
  return f ? f(object, property, value) : false;
}
// The host writes the bounds through a pointer, so b is zeroed first and holds defined values even
// when nothing is called.
ControlBounds controlBounds(HostObject control) {
  ControlBounds b{};
  if (auto f = gTable.controlBounds.get()) f(control, &b);
  return b;
}
void ctlPosSet(HostObject control, int32_t selector, int32_t value) {
  if (auto f = gTable.ctlPosSetter.get()) f(control, selector, value);
}
// An absent service reads as 0, which surfaceUpdate takes as hidden: it then returns before any
// handler or drawing runs. The same holds for tabPanelVisible.
int32_t controlVisible(HostObject control) {
  auto f = gTable.controlVisible.get();
  return f ? f(control) : 0;
}
int32_t tabPanelVisible(HostObject control) {
  auto f = gTable.tabPanelVisible.get();
  return f ? f(control) : 0;
}
HostObject controlGraphics(HostObject control) {
  auto f = gTable.controlGraphics.get();
  return f ? f(control) : nullptr;
}
HDC graphicsDC(HostObject graphics) {
  auto f = gTable.graphicsDC.get();
  return f ? f(graphics) : nullptr;
}
// Returns the struct by value, filled in by the host through a pointer to the local copy.
PictureDescription lockPictureDescription(HostObject picture) {
  PictureDescription d{};
  if (auto f = gTable.lockPictureDescription.get()) f(picture, &d);
  return d;
}
void unlockPictureDescription(HostObject picture) {
  if (auto f = gTable.unlockPictureDescription.get()) f(picture);
}
void drawPicturePrimitive(HDC dc, HostObject picture, const ControlBounds& rect, int32_t flags) {
  if (auto f = gTable.drawPicturePrimitive.get()) f(dc, picture, &rect, flags);
}
HostObject pictureGraphics(HostObject picture) {
  auto f = gTable.pictureGraphics.get();
  return f ? f(picture) : nullptr;
}
HostObject newPicture(int32_t width, int32_t height, int32_t depth) {
  auto f = gTable.newPicture.get();
  return f ? f(width, height, depth) : nullptr;
}

}  // namespace hostsvc
