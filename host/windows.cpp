// Windows: a 32-bit framebuffer kept selected in a memory DC of its own, and
// a real window handle whose window procedure runs the actions that
// postAction queues as messages.

#include <exception>

#include "host/host_impl.h"

namespace host {
namespace {

// Windows leaves the range from WM_APP to applications, so the number does not collide with a
// system message.
constexpr UINT kActionMessage = WM_APP + 0x4B;

// The message carries only the action's id in wParam; the function itself waits in h.actions, so a
// message that outlives its action does no more than miss in the lookup.
extern "C" LRESULT CALLBACK kvhost_windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kActionMessage) return DefWindowProcA(window, message, wParam, lParam);
  Runtime::Impl& h = currentImpl();
  auto it = h.actions.find(uint64_t(wParam));
  if (it == h.actions.end()) return 0;  // its window was closed meanwhile
  // Moved out and erased before it runs, because the action may itself post actions or destroy
  // windows and so change the map under the iterator.
  std::function<void()> action = std::move(it->second.action);
  h.actions.erase(it);
  // Exceptions are caught and reported here, since they must not unwind through the system's
  // message dispatch.
  try {
    action();
  } catch (const std::exception& e) {
    h.error(std::string("a posted action threw: ") + e.what());
  } catch (...) {
    h.error("a posted action threw");
  }
  return 0;
}

// Looks up the window state behind an object for the public calls; what is the name of the call,
// used in the error text.
WindowState& windowOf(const Runtime::Impl& h, HostObject window, const char* what) {
  Object& o = h.use(window, what);
  if (!o.window) h.fatal(std::string(what) + " on a " + o.cls->name + " object, not a window");
  return *o.window;
}

}  // namespace

void Runtime::Impl::destroyWindow(Object& o) {
  WindowState& ws = *o.window;
  while (!ws.controls.empty()) removeControl(*find(ws.controls.back()));
  // Drops the window's waiting actions before its handle goes, so nothing queued runs against a
  // destroyed window. erase returns the next iterator, which keeps the loop valid.
  for (auto it = actions.begin(); it != actions.end();)
    it = it->second.window == o.address ? actions.erase(it) : std::next(it);
  if (ws.hwnd) DestroyWindow(ws.hwnd);
  ws.hwnd = nullptr;
  destroyDib(ws.framebuffer);
}

// Without a framebuffer the new object is given up through unlock and null is returned. Without a
// handle the error is recorded but the window is still returned, since drawing needs only the
// framebuffer.
HostObject Runtime::newWindow(int32_t width, int32_t height) {
  Impl& h = *impl_;
  HostObject window = h.construct(h.windowClass);
  if (!window) return nullptr;
  WindowState& ws = *h.find(window)->window;
  std::string why;
  if (!h.createDib(width, height, 32, ws.framebuffer, why)) {
    h.lastError =
        "no framebuffer of " + std::to_string(width) + " x " + std::to_string(height) + " for a window: " + why;
    h.error(h.lastError);
    unlock(window);
    return nullptr;
  }
  // The class is registered for the first window only; if that fails the flag stays false and the
  // next window tries again.
  if (!h.windowClassRegistered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = kvhost_windowProc;
    wc.lpszClassName = kWindowClassName;
    h.windowClassRegistered = RegisterClassA(&wc) != 0;
  }
#ifdef _WIN32
  // Only its messages are used: a message-only window, which needs no display.
  HWND parent = HWND_MESSAGE;
#else
  HWND parent = nullptr;
#endif
  ws.hwnd = CreateWindowExA(0, kWindowClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, width, height, parent, nullptr, nullptr,
                            nullptr);
  if (!ws.hwnd) {
    h.lastError = "no window handle for a new window: CreateWindowExA failed";
    h.error(h.lastError);
  }
  return window;
}

// Removes the controls only; the handle and the framebuffer stay until destroyWindow.
void Runtime::closeWindow(HostObject window) {
  WindowState& ws = windowOf(*impl_, window, "closeWindow");
  while (!ws.controls.empty()) impl_->removeControl(*impl_->find(ws.controls.back()));
}

HWND Runtime::windowHandle(HostObject window) const { return windowOf(*impl_, window, "windowHandle").hwnd; }

void Runtime::postAction(HostObject window, std::function<void()> action) {
  Impl& h = *impl_;
  WindowState& ws = windowOf(h, window, "postAction");
  const uint64_t id = h.nextAction++;
  // Stored before the message is posted, so the window procedure can find it; if posting fails,
  // the entry is taken out again.
  h.actions[id] = {window, std::move(action)};
  if (!PostMessageA(ws.hwnd, kActionMessage, WPARAM(id), 0)) {
    h.actions.erase(id);
    h.error("a message could not be posted to a window");
  }
}

void Runtime::pumpMessages() {
  MSG msg;
  // Does not wait for messages: it returns once the queue of the calling thread is empty. Actions
  // posted by a running action are handled in the same call.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The size comes from the framebuffer, not from the handle, so it is right even for a window whose
// handle could not be made.
int32_t Runtime::windowWidth(HostObject window) const {
  return windowOf(*impl_, window, "windowWidth").framebuffer.raster.width;
}

int32_t Runtime::windowHeight(HostObject window) const {
  return windowOf(*impl_, window, "windowHeight").framebuffer.raster.height;
}

Color Runtime::windowPixel(HostObject window, int32_t x, int32_t y) const {
  return pixelAt(windowOf(*impl_, window, "windowPixel").framebuffer.raster, x, y);
}

// The bitmap still belongs to the window, and destroyWindow hands it to destroyDib with the rest
// of the framebuffer.
HBITMAP Runtime::windowBitmap(HostObject window) const {
  return windowOf(*impl_, window, "windowBitmap").framebuffer.bitmap;
}

}  // namespace host

namespace host {

ClassRecord gWindowRecord = {9, "Window", 0, 0, 16, nullptr, 0, nullptr, 0, nullptr, 0, {}};

}  // namespace host
