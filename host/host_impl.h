// The state behind host::Runtime, shared by the files of host/ (one concept
// to a file). Nothing outside host/ includes this header.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/raster.h"

namespace host {

// A class the host knows: registered by the plugin or one of its own. The
// record is read at each use, since the plugin's records are live data.
struct ClassDef {
  enum class Kind { Class, Control, Picture, Graphics, Window };
  Kind kind = Kind::Class;
  std::string name;
  ClassRecord* classRecord = nullptr;      // Class and the host's own kinds
  ControlRecord* controlRecord = nullptr;  // Control

  Word dataSize() const;
  Word dataOffset() const;
  ConstructCallback construct() const;
  const CallbackTable* callbacks() const;  // controls only, else null
  std::span<const PropertyEntry> properties() const;
  std::span<const MethodEntry> methods() const;
  std::span<EventEntry> events() const;
};

// Pixels the host owns: a top-down DIB section kept selected in a memory DC
// of its own for its whole life.
struct Dib {
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  HDC dc = nullptr;
  Raster raster{};
};

struct PictureState {
  Dib dib;
  int descriptionLocks = 0;
  bool madeForPlugin = false;
};

struct GraphicsState {
  HostObject target = nullptr;  // a Picture or a Window, locked by the graphics
  Color foreColor = 0;
  // A control's graphics: (0, 0) is the control's top-left corner in the
  // target and drawing stays inside the control. Otherwise the whole target.
  bool clipped = false;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

struct WindowState {
  Dib framebuffer;
  HWND hwnd = nullptr;
  std::vector<HostObject> controls;  // each holds one lock of the window's
};

struct ControlState {
  HostObject window = nullptr;
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool tabPanelVisible = true;
  bool opened = false;
  bool closed = false;
  // By EventKind: the events that had a handler when the control opened.
  bool handledWhenOpened[3] = {};
};

struct Object {
  enum class Life { Live, Releasing, Released };
  HostObject address = nullptr;
  const ClassDef* cls = nullptr;
  size_t blockSize = 0;
  int locks = 0;
  Life life = Life::Live;
  std::unique_ptr<PictureState> picture;
  std::unique_ptr<GraphicsState> graphics;
  std::unique_ptr<WindowState> window;
  std::unique_ptr<ControlState> control;
};

enum class EventKind { NextFrame, PaintTile, Collision, Other };

struct EventInfo {
  const ClassDef* cls = nullptr;
  std::string declaration;
  EventKind kind = EventKind::Other;
};

struct Handlers {
  std::function<void(HostObject)> nextFrame;
  std::function<void(HostObject, HostObject, int32_t, int32_t)> paintTile;
  std::function<void(HostObject, HostObject, HostObject)> collision;
};

struct PendingAction {
  HostObject window = nullptr;
  std::function<void()> action;
};

struct PreparedMethods;  // methods.cpp

struct Runtime::Impl {
  explicit Impl(Settings s);

  Settings settings;

  // module.cpp
  void* module = nullptr;
  std::string lastError;
  std::vector<int32_t> versions;
  std::map<std::string, int> requests;
  std::unordered_map<const char*, int> calls;  // by the name each service passes (a literal)

  // registration.cpp
  std::vector<Registration> registrations;
  std::vector<std::unique_ptr<ClassDef>> classes;  // the plugin's, in order
  ClassDef pictureClass, graphicsClass, windowClass;
  std::map<uintptr_t, EventInfo> events;  // by token
  uintptr_t nextToken;
  const ClassDef* findClass(const std::string& name) const;
  // Which classes have a method or property of that name, for a message:
  // "a method of Sprite and SpriteSurface", or "no class has a method of
  // that name".
  enum class Member { Method, Property };
  std::string ownersOf(const std::string& name, Member member) const;

  // methods.cpp: the methods called by name, found and parsed once (see there)
  std::shared_ptr<PreparedMethods> preparedMethods;

  // objects.cpp
  std::unordered_map<HostObject, std::unique_ptr<Object>> objects;
  std::deque<HostObject> quarantine;
  size_t live = 0;
  // A new block with one lock for the caller, not constructed; null when no
  // memory can be had (as for every function below that makes an object).
  HostObject allocate(const ClassDef& cls);
  HostObject construct(const ClassDef& cls);  // allocate + the class's constructor
  void lock(Object& o, const char* what);
  void unlock(Object& o, const char* what);
  void release(Object& o);
  Object* find(HostObject object) const;  // null if the host never made it
  // The live object behind `object` for an operation named `what`; stops
  // the program for an object that is released or not the host's.
  Object& use(HostObject object, const char* what) const;
  // As use(), for a service the plugin called: null (a host error) for a
  // null object or one that is not of the kind the service needs.
  Object* serviceObject(HostObject object, const char* service);
  Object* serviceObject(HostObject object, const char* service, ClassDef::Kind kind);
  void* instance(const Object& o) const;

  // events.cpp
  std::map<HostObject, Handlers> handlers;
  void noteHandlersAtOpen(Object& control);

  // windows.cpp / controls.cpp
  bool windowClassRegistered = false;
  std::map<uint64_t, PendingAction> actions;
  uint64_t nextAction = 1;
  void destroyWindow(Object& o);
  void closeControl(Object& o);  // the close callback, at most once
  void releaseControl(Object& o);
  void removeControl(Object& o);

  // pictures.cpp / graphics.cpp
  HostObject newPicture(int32_t width, int32_t height, int32_t depth);
  HostObject newGraphics(HostObject target);        // Picture or Window; one lock for the caller
  const Raster* rasterOf(HostObject target) const;  // of a live Picture or Window
  HDC dcOf(HostObject target) const;
  void destroyPicture(Object& o);
  void releaseGraphics(Object& o);

  // dib.cpp
  int ownedGdi = 0;
  int ownedDCs = 0;
  // False, with the reason in `why`, when GDI gives no bitmap or DC.
  bool createDib(int32_t width, int32_t height, int32_t depth, Dib& out, std::string& why);
  void destroyDib(Dib& dib);

  // Host errors: recorded (the fixture fails the test) or fatal.
  std::vector<std::string> errors;
  void error(const std::string& message);
  [[noreturn]] void fatal(const std::string& message) const;
};

// The current runtime's state for a service named `name` the plugin called:
// counts the call; stops the program when no runtime is current.
Runtime::Impl& serviceImpl(const char* name);
// The current runtime's state outside a service (trampolines, window procedure).
Runtime::Impl& currentImpl();

// Writes the raster as an 8-bit RGB PNG file; false when it cannot, with the
// reason in `why` (png.cpp, or png_windows.cpp on Windows).
bool writePng(const Raster& r, const std::string& path, std::string& why);

[[noreturn]] void fatalError(const std::string& message);
void freeBlock(HostObject address, size_t size);
inline constexpr const char* kWindowClassName = "KVHostWindow";
std::string describe(HostObject object);                    // "0x..."
bool sameName(const std::string& a, const std::string& b);  // case-insensitive
// The name a method or event declaration begins with ("Attach" of
// "Attach(s as Sprite)", "Close" of "Close").
std::string declarationName(const std::string& declaration);
void closeModule(void* module);  // one that Runtime::load opened

// The host's classes "Picture", "Graphics" and "Window": records in the
// plugin's format, so that properties and methods work on them by name.
extern ClassRecord gPictureRecord;
extern ClassRecord gGraphicsRecord;
extern ClassRecord gWindowRecord;

}  // namespace host

// The services, under names of their own so that they never meet a symbol
// of a plugin linked into the same executable. No exception leaves them.
extern "C" {
void kvhost_RegisterPluginVersion(int32_t version) noexcept;
double kvhost_KOVAGetKVVersion(void) noexcept;
bool kvhost_KOVAinRuntime(void) noexcept;
void kvhost_PluginRegisterClass(ClassRecord* record) noexcept;
void kvhost_PluginRegisterControl(ControlRecord* record) noexcept;
HostObject kvhost_PluginNewInstance(const char* className) noexcept;
void kvhost_KOVALockObject(HostObject object) noexcept;
void kvhost_KOVAUnlockObject(HostObject object) noexcept;
void* kvhost_GetEventInstance(HostObject control, uintptr_t eventToken) noexcept;
void* kvhost_KOVALoadObjectMethod(HostObject object, const char* declaration) noexcept;
bool kvhost_KOVASetPropValueInt(HostObject object, const char* property, int32_t value) noexcept;
void kvhost_GetControlBounds(HostObject control, ControlBounds* out) noexcept;
void kvhost_ctlPosSetter(HostObject control, int32_t selector, int32_t value) noexcept;
int32_t kvhost_GetControlVisible(HostObject control) noexcept;
int32_t kvhost_GetTabPanelVisible(HostObject control) noexcept;
HostObject kvhost_KOVAGetControlGraphics(HostObject control) noexcept;
HDC kvhost_KOVAGraphicsDC(HostObject graphics) noexcept;
void kvhost_lockPictureDescription(HostObject picture, PictureDescription* out) noexcept;
void kvhost_unlockPictureDescription(HostObject picture) noexcept;
void kvhost_drawPicturePrimitive(HDC dc, HostObject picture, const ControlBounds* rect, int32_t flags) noexcept;
HostObject kvhost_pluginPictureGraphicsGetter(HostObject picture) noexcept;
HostObject kvhost_newPicture(int32_t width, int32_t height, int32_t depth) noexcept;
}
