// The thread's message queue: posted messages, the quit request, peeking
// and dispatching.
#include <stdint.h>

#include <deque>
#include <new>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/win32.h"
#include "platform/windows.h"

namespace kv {

namespace {

// One queue serves the whole process through `queue()`. The quit request is a flag beside the
// deque, not an entry in it, so it can be reported last.
struct Queue {
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  KvPeekHook hook = nullptr;
  void* hookContext = nullptr;
  // Set while the hook runs, so a hook that calls PeekMessageA gets a plain peek instead of
  // recursing into itself.
  bool inHook = false;
  uint64_t peeks = 0;
};

Queue& queue() {
  static Queue q;
  return q;
}

// PeekMessageA's window filter: null takes every message, (HWND)-1 only
// those posted to no window.
bool windowMatches(HWND filter, HWND target) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t{-1})) return !target;
  return filter == target;
}

}  // namespace

// Matches the exact handle only; messages posted to null and the quit flag stay when a real window
// goes.
void dropMessagesFor(HWND window) {
  std::erase_if(queue().posted, [window](const MSG& m) { return m.hwnd == window; });
}

}  // namespace kv

using namespace kv;

extern "C" {

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !findWindow(window)) return FALSE;
  // An exception must not cross the C interface, so lack of memory becomes FALSE.
  try {
    queue().posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

// A second call before the request is taken replaces the exit code; one WM_QUIT results, not two.
void WINAPI PostQuitMessage(int exitCode) {
  Queue& q = queue();
  q.quit = true;
  q.quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  Queue& q = queue();
  ++q.peeks;
  // The hook runs before the queue is searched, so a message it posts can be returned by this same
  // call.
  if (q.hook && !q.inHook) {
    q.inHook = true;
    q.hook(q.hookContext);
    q.inHook = false;
  }
  if (!msg) return FALSE;
  // Only 0 and 0 together mean no range: 0x100 and 0 would match nothing.
  const bool all = filterMin == 0 && filterMax == 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!windowMatches(window, it->hwnd)) continue;
    if (!all && (it->message < filterMin || it->message > filterMax)) continue;
    *msg = *it;
    // The erase invalidates `it`, which is harmless only because the message is already copied and
    // the loop is left at once.
    if (remove & PM_REMOVE) q.posted.erase(it);
    return TRUE;
  }
  // The quit request comes after every posted message, whatever the filter.
  if (q.quit && windowMatches(window, nullptr)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), POINT{0, 0}};
    // Under PM_NOREMOVE the flag stays, so the next peek reports WM_QUIT again.
    if (remove & PM_REMOVE) q.quit = false;
    return TRUE;
  }
  // Reached only when a peek with a valid `msg` finds nothing to hand out.
  clockIdle();
  return FALSE;
}

// Only answers whether the message is a key message; no WM_CHAR is posted.
BOOL WINAPI TranslateMessage(const MSG* msg) {
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void kvSetPeekHook(KvPeekHook hook, void* context) {
  Queue& q = queue();
  q.hook = hook;
  q.hookContext = context;
}

uint64_t kvPeekCount(void) { return queue().peeks; }

void kvResetPeekCount(void) { queue().peeks = 0; }

}  // extern "C"
