// Window classes and windows. A window is a record with its class's window
// procedure; nothing is shown anywhere.
#include "platform/windows.h"

#include <stdint.h>
#include <strings.h>

#include <new>
#include <vector>

#include "platform/win32.h"

namespace kv {

// Registers window classes, creates and destroys windows, and calls their procedures directly. The
// class list and the window table are function-local statics made at first use. A window copies
// its class's name and procedure, and WM_CREATE and WM_DESTROY are sent while its handle is still
// valid; its queued messages are dropped before its record goes.
HandleTable<Window>& windows() {
  static HandleTable<Window> table{HandleKind::Window};
  return table;
}

namespace {

// Atoms run from 0xC000 to 0xFFFE; the limit itself is never given out.
constexpr ATOM kFirstClassAtom = 0xC000;
constexpr ATOM kAtomLimit = 0xFFFF;

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  ATOM atom = 0;
};

std::vector<WindowClass>& classes() {
  static std::vector<WindowClass> list;
  return list;
}

// A class named by its name or, as with MAKEINTATOM, by its atom.
WindowClass* findClass(LPCSTR name) {
  if (!name) return nullptr;
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  for (WindowClass& c : classes()) {
    // Values below 0x10000 are atoms and must not be read as strings. Names match without regard
    // to case.
    if (value < 0x10000 ? c.atom == value : strcasecmp(c.name.c_str(), name) == 0) return &c;
  }
  return nullptr;
}

}  // namespace

}  // namespace kv

using namespace kv;

extern "C" {

// As Windows' atom table does, the atom of an unregistered class is given
// to a later registration: the lowest one free, so that a process may
// register and unregister classes for ever.
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
      reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000 || !*windowClass->lpszClassName ||
      findClass(windowClass->lpszClassName)) {
    return 0;
  }
  // With 0xC000 to 0xC002 taken and 0xC001 then freed, the next class gets 0xC001.
  ATOM atom = kFirstClassAtom;
  while (atom < kAtomLimit && findClass(reinterpret_cast<LPCSTR>(uintptr_t(atom)))) ++atom;
  if (atom == kAtomLimit) return 0;
  try {
    classes().push_back(WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc, atom});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  WindowClass* c = findClass(className);
  if (!c) return FALSE;
  bool inUse = false;
  // A window still handling WM_DESTROY counts as well, since its record is removed only
  // afterwards.
  windows().forEach([&](uintptr_t, const Window& w) { inUse = inUse || w.className == c->name; });
  if (inUse) return FALSE;
  classes().erase(classes().begin() + (c - classes().data()));
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WindowClass* c = findClass(className);
  if (!c) return nullptr;
  Window record;
  try {
    // Everything needed from c is copied before WM_CREATE, whose handler may change the class list
    // and leave c dangling.
    record.className = c->name;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  record.proc = c->proc;
  HWND hwnd = reinterpret_cast<HWND>(windows().add(std::move(record)));
  if (!hwnd) return nullptr;
  CREATESTRUCTA create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  // A -1 from the procedure refuses the window: its messages and record go, and the caller gets
  // null.
  if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    dropMessagesFor(hwnd);
    windows().remove(reinterpret_cast<uintptr_t>(hwnd));
    return nullptr;
  }
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND window) {
  Window* w = findWindow(window);
  if (!w || w->destroying) return FALSE;
  // Makes a second DestroyWindow from inside the WM_DESTROY handler answer FALSE instead of
  // recursing.
  w->destroying = true;
  // Copied out because the handler may create windows and so move the records; w is not used after
  // the call.
  const WNDPROC proc = w->proc;
  proc(window, WM_DESTROY, 0, 0);
  dropMessagesFor(window);
  windows().remove(reinterpret_cast<uintptr_t>(window));
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return findWindow(window) ? TRUE : FALSE; }

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  // Closing destroys the window unless its own procedure handles WM_CLOSE without passing it on
  // here.
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* w = findWindow(window);
  if (!w) return 0;
  const WNDPROC proc = w->proc;
  return proc(window, message, wParam, lParam);
}

}  // extern "C"
