// Inside the stand-in: window records, shared by the window functions and
// the message queue.
#pragma once

#include <string>

#include "platform/handle_table.h"
#include "platform/win32.h"

namespace kv {

struct Window {
  WNDPROC proc = nullptr;
  std::string className;
  bool destroying = false;
};

HandleTable<Window>& windows();

inline Window* findWindow(HWND window) { return windows().find(reinterpret_cast<uintptr_t>(window)); }

// Drops every queued message for `window` (it is being destroyed).
void dropMessagesFor(HWND window);

}  // namespace kv
