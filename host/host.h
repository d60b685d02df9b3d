// Our own host runtime: the thing games and tests run in.
//
// It loads a plugin module by name and calls its entry point with a resolver
// of the services below; keeps the definition records the plugin registers;
// allocates objects as blocks of a host header followed by a zero-filled
// instance record; counts locks strictly; owns pictures, graphics, windows
// and the controls on them; raises events through handlers that the
// application installs per control; pumps messages.
//
// Applications reach the plugin only through the registered records:
// properties by name, methods by declaration, events by handler.
//
// One Runtime is current at a time (the services are plain C functions that
// find it); constructing a second one while another lives is an error.
// Every misuse that would corrupt memory (a lock, unlock or service call on a
// released object, an unlock below zero) stops the program with a message
// that names the object and its class.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plugin/host_abi.h"

namespace host {

struct Settings {
  double version = 2007.04;  // what "KOVAGetKVVersion" answers
  bool runtime = true;       // "KOVAinRuntime": a running application, not the designer
  // Services the host pretends not to have (the resolver answers null).
  std::set<std::string> withheld;
  // Folders searched for the module, in order, before those of the
  // environment variable KV_MODULE_PATH (kModulePathVariable: folders
  // separated by ':', by ';' on Windows). Both empty: the folder of the
  // running executable.
  std::vector<std::string> modulePath;
  // Bytes of the host's own header before each instance record (written into
  // dataOffset at registration).
  uint32_t headerSize = 16;
};

inline constexpr const char* kModulePathVariable = "KV_MODULE_PATH";

// A 32-bit colour as the host's graphics use it: 0x00RRGGBB.
using Color = uint32_t;

struct Registration {
  std::string kind;  // "class" or "control"
  std::string name;
};

class Runtime {
 public:
  explicit Runtime(Settings settings = {});
  ~Runtime();  // closes every control, unloads the module, frees every block
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime& current();

  Settings& settings();

  // ---- The module -------------------------------------------------------
  // dlopen (LoadLibrary on Windows) of the named module from the search
  // path, then KOVAPluginMain with the resolver. False when the module or its
  // entry point cannot be found; lastError() then names the module path of
  // the settings and KV_MODULE_PATH, and why each folder failed.
  bool load(const std::string& moduleName = "KVSpriteSurface600");
  // Runs an entry point linked into the executable instead of loading a
  // module (the tests that look inside the plugin link its code).
  void loadEntry(KOVAPluginMainFn entry);
  // Why the last call that failed failed, for a person: load, newPicture,
  // loadPicture, savePicturePng, saveWindowPng and newWindow set it when
  // they answer false or null (with the system's or libpng's words where
  // those are the reason); a call that succeeds leaves it (load clears it).
  const std::string& lastError() const;
  // Every call the plugin made to "RegisterPluginVersion" and how many times
  // it asked for each service by name through the resolver.
  const std::vector<int32_t>& announcedVersions() const;
  int resolverRequests(const std::string& serviceName) const;
  // Calls of each service made by the plugin (by service name).
  int serviceCalls(const std::string& serviceName) const;
  void resetServiceCalls();
  // In order of registration.
  const std::vector<Registration>& registrations() const;
  ClassRecord* classRecord(const std::string& name) const;      // null if not registered
  ControlRecord* controlRecord(const std::string& name) const;  // null if not registered

  // ---- Objects ----------------------------------------------------------
  // A new object of a registered class or control class, or of the host's
  // own classes "Picture" and "Graphics"; the caller holds one lock. Runs the
  // class's constructor. Null for an unknown class.
  HostObject newObject(const std::string& className);
  void lock(HostObject object);
  void unlock(HostObject object);
  int lockCount(HostObject object) const;  // 0 for a released object
  bool isLive(HostObject object) const;
  std::string className(HostObject object) const;
  size_t liveObjects() const;  // all classes
  size_t liveObjects(const std::string& className) const;
  // Objects the plugin made through "newPicture" and still holds (the
  // library keeps its tile canvas for as long as it is loaded).
  size_t pluginHeldPictures() const;
  void* instanceData(HostObject object) const;  // the instance record
  // Every object not yet released, in no particular order.
  std::vector<HostObject> liveObjectList() const;

  // ---- Properties and methods by name -------------------------------------
  // Through the standard accessor (field at `param`) or the registered
  // getter and setter. Integer: signed 32-bit; Boolean: 0 or 1; Picture:
  // the object reference as an integer. Unknown names, a null object and a
  // released one stop the program. A value for a property whose type is a
  // class is nil or an object of that class: one of another class is a host
  // error and the property is left as it was.
  intptr_t get(HostObject object, const std::string& property);
  void set(HostObject object, const std::string& property, intptr_t value);
  HostObject getObject(HostObject object, const std::string& property);
  void setObject(HostObject object, const std::string& property, HostObject value);
  // Calls the method whose declaration begins with `name` (the name before
  // "(" or the whole declaration), passing the declared arguments with their
  // declared types. Results: Integer as is, Boolean 0/1, Sprite/Picture the
  // object reference (its lock passes to the caller), none 0. An object
  // argument is nil or an object of the class its declaration names: one of
  // another class is a host error, the method is not called and the answer
  // is 0. A null object to call on stops the program.
  intptr_t call(HostObject object, const std::string& name, std::vector<intptr_t> args = {});
  HostObject callObject(HostObject object, const std::string& name, std::vector<intptr_t> args = {});

  // ---- Events -----------------------------------------------------------
  // Handlers per control and event; "GetEventInstance" answers for a control
  // only when a handler is installed. Installing null removes it. A control
  // knows its handlers when it opens (addControl's beforeOpen is where they
  // go): installing one for an event that had none when the control opened
  // is a host error and installs nothing; one that it had may be replaced
  // or removed later.
  void onNextFrame(HostObject control, std::function<void(HostObject control)> handler);
  void onPaintTile(HostObject control,
                   std::function<void(HostObject control, HostObject g, int32_t column, int32_t row)> handler);
  void onCollision(HostObject control, std::function<void(HostObject control, HostObject s1, HostObject s2)> handler);

  // ---- Windows and controls -----------------------------------------------
  // A window with a 32-bit framebuffer (initially black) and a real window
  // handle for messages. The caller holds one lock.
  HostObject newWindow(int32_t width, int32_t height);
  // Places a control of a registered control class on the window at the
  // given bounds: constructs it and, in a running application, opens it.
  // The window holds the control; the caller gets one lock of its own.
  // `beforeOpen` runs between construction and the open callback: where an
  // application installs the handlers the control must see when it opens
  // (a surface makes its collision manager only if Collision is handled then).
  HostObject addControl(HostObject window, const std::string& className, int32_t left, int32_t top, int32_t width,
                        int32_t height, const std::function<void(HostObject control)>& beforeOpen = nullptr);
  // Closes the control (its close callback) and takes it off its window,
  // dropping the window's lock. Safe to call from inside any handler.
  void removeControl(HostObject control);
  // Closes every control of the window and releases the window's hold on them.
  void closeWindow(HostObject window);
  // Asks the control to repaint: its redraw callback with a graphics of the
  // window whose (0, 0) is the control's top-left corner and whose drawing
  // stays inside the control (its DC is the window's, unmoved). The graphics
  // is released when the callback returns.
  void redraw(HostObject control);
  void setBounds(HostObject control, int32_t left, int32_t top, int32_t width, int32_t height);
  ControlBounds bounds(HostObject control) const;
  void setVisible(HostObject control, bool visible);
  // Puts the control on a tab panel that is shown or not.
  void setTabPanelVisible(HostObject control, bool visible);
  HWND windowHandle(HostObject window) const;
  // Posts a message whose dispatch runs `action` (inside the plugin's frame
  // loop when one runs, else at the next pumpMessages).
  void postAction(HostObject window, std::function<void()> action);
  // Dispatches every queued message (the host's own message pump).
  void pumpMessages();

  // The window's framebuffer.
  int32_t windowWidth(HostObject window) const;
  int32_t windowHeight(HostObject window) const;
  Color windowPixel(HostObject window, int32_t x, int32_t y) const;
  HBITMAP windowBitmap(HostObject window) const;
  // zlib CRC-32 of the framebuffer as R,G,B bytes, rows top to bottom.
  uint32_t windowChecksum(HostObject window) const;
  uint32_t windowChecksum(HostObject window, int32_t x, int32_t y, int32_t width, int32_t height) const;
  // False when the file cannot be written, the reason in lastError().
  bool saveWindowPng(HostObject window, const std::string& path) const;

  // ---- Pictures -----------------------------------------------------------
  // Blank (white) at a depth of 8, 16, 24 or 32; the caller holds one lock.
  // Null, the reason in lastError(), for another depth, a side below 1 or
  // a picture too large to have.
  HostObject newPicture(int32_t width, int32_t height, int32_t depth = 32);
  // Read from a PNG file at depth 32; null when it cannot be read, the
  // reason in lastError().
  HostObject loadPicture(const std::string& path);
  // False when the file cannot be written, the reason in lastError().
  bool savePicturePng(HostObject picture, const std::string& path) const;
  int32_t pictureWidth(HostObject picture) const;
  int32_t pictureHeight(HostObject picture) const;
  int32_t pictureDepth(HostObject picture) const;
  Color picturePixel(HostObject picture, int32_t x, int32_t y) const;
  void setPicturePixel(HostObject picture, int32_t x, int32_t y, Color color);
  void fillPicture(HostObject picture, Color color);
  // The picture's DIB section (selected in the picture's own DC for its life).
  HBITMAP pictureBitmap(HostObject picture) const;

  // ---- Graphics -----------------------------------------------------------
  // A graphics object drawing into the picture (caller holds one lock). An
  // application draws with its ForeColor property and its methods, by name
  // like any object: "FillRect( x as integer, y as integer, w as integer,
  // h as integer)", "DrawLine(x1 as integer, y1 as integer, x2 as integer,
  // y2 as integer)", "Pixel(x as integer, y as integer, c as Color)",
  // "DrawPicture(p as Picture, x as integer, y as integer)"; the helpers
  // below do the same in one call.
  HostObject graphicsOf(HostObject picture);
  void setForeColor(HostObject graphics, Color color);
  void fillRect(HostObject graphics, int32_t x, int32_t y, int32_t width, int32_t height);
  void drawLine(HostObject graphics, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void setPixel(HostObject graphics, int32_t x, int32_t y, Color color);
  void drawPicture(HostObject graphics, HostObject picture, int32_t x, int32_t y);
  HDC graphicsDC(HostObject graphics) const;

  // ---- What a test checks at its end --------------------------------------
  // How many "lockPictureDescription" calls on the picture still wait for
  // their "unlockPictureDescription".
  int pictureDescriptionLocks(HostObject picture) const;
  // GDI bitmaps and memory DCs that the host's own pictures and windows hold
  // now (each keeps one of each).
  int ownedGdiObjects() const;
  int ownedDCs() const;
  // Misuses that the host survived (a null object given to a service, a
  // handler that threw, an unbalanced description unlock, ...), in order;
  // each was also written to stderr as "host error: ...".
  const std::vector<std::string>& hostErrors() const;
  void clearHostErrors();

  struct Impl;
  Impl& impl() { return *impl_; }  // for the host's own files

 private:
  Impl* impl_;
};

}  // namespace host
