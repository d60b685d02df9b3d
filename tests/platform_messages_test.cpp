// Window classes, windows and the message queue of the stand-in, with the
// peek hook and the driven clock that a frame loop relies on.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "platform/device.h"
#include "platform/win32.h"
#include "support/windows_skip.h"

namespace {

// Two window procedures, told apart by a letter, record what they receive in one shared list, and
// the tests compare that list and the returned values with what they posted, sent or dispatched. A
// message travels from the post through a peek, which may filter it, to the dispatch that calls
// its window's procedure; a sent one goes straight there. The fixture registers both classes
// before a test and afterwards removes the hook, destroys the windows, empties the queue and
// unregisters the classes, in that order. The last tests watch the peek itself: the hook it calls,
// the count it keeps and the clock it moves.
struct Seen {
  char proc;
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Global because a window procedure gets no context of its own. SetUp empties it, and tests that
// count messages clear it again after making their windows, so that WM_CREATE is not among them.
std::vector<Seen> seen;
void* createParam = nullptr;
// What procA returns for WM_CREATE: 0 accepts the window, -1 refuses it. SetUp puts it back to 0,
// so a refusal does not carry over into the next test.
LRESULT createAnswer = 0;

LRESULT CALLBACK procA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    // The CREATESTRUCTA is valid only during this call, so the parameter is copied out and 0 is
    // recorded in place of the pointer.
    createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
    const LRESULT answer = createAnswer;
    seen.push_back({'A', hwnd, message, wParam, 0});
    return answer;
  }
  seen.push_back({'A', hwnd, message, wParam, lParam});
  // An answer made from wParam shows the caller that it came from this procedure: 21 gives 1021,
  // where DefWindowProcA would give 0.
  return LRESULT(wParam) + 1000;
}

LRESULT CALLBACK procB(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before DefWindowProcA runs, because WM_CLOSE destroys the window in there and
  // WM_DESTROY comes back here nested; the list then holds the two in the order they began.
  seen.push_back({'B', hwnd, message, wParam, lParam});
  if (message == WM_USER + 9) PostMessageA(hwnd, WM_USER + 10, 0, 0);  // must go with the window
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

ATOM registerClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

HWND createWindow(const char* className, void* param = nullptr) {
  return CreateWindowExA(0, className, "title", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr, nullptr, param);
}

class PlatformMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    KV_STAND_IN_ONLY("makes top-level windows only with a display (Wine), and has no peek hook or driven clock");
    seen.clear();
    createAnswer = 0;
    ASSERT_NE(registerClass("KvTestA", procA), 0);
    ASSERT_NE(registerClass("KvTestB", procB), 0);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped the test, and then neither class was
    // registered.
    if (IsSkipped()) return;
    // Removed before the peeks below, which would otherwise call it with the address of a log that
    // lived in the test's body, for instance after a failed assertion left the test early.
    kvSetPeekHook(nullptr, nullptr);
    // Windows go before their classes, since a class in use cannot be unregistered. The result is
    // ignored because a test may have destroyed some of them already.
    for (HWND w : windows) DestroyWindow(w);
    MSG msg;
    // No window and no range means every message, a pending quit included, so the next test starts
    // with an empty queue.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(UnregisterClassA("KvTestA", nullptr));
    EXPECT_TRUE(UnregisterClassA("KvTestB", nullptr));
    kvUseRealClock();
  }
  // Leaves the window to TearDown. Tests call createWindow directly where creation should fail or
  // where the window goes away within the test.
  HWND make(const char* className) {
    HWND w = createWindow(className);
    windows.push_back(w);
    return w;
  }
  std::vector<HWND> windows;
};

TEST_F(PlatformMessages, ClassesRegisterOnceAndLeaveWhenNoWindowUsesThem) {
  EXPECT_EQ(registerClass("KvTestA", procB), 0) << "a second class of one name";
  EXPECT_EQ(registerClass("kvtesta", procB), 0) << "class names ignore case";
  EXPECT_EQ(registerClass("", procB), 0);
  EXPECT_EQ(registerClass("KvNoProc", nullptr), 0);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  const ATOM atom = registerClass("KvTestC", procA);
  ASSERT_NE(atom, 0);
  // The atom takes the place of the name's pointer, as Windows allows for a class name.
  HWND byAtom = createWindow(reinterpret_cast<LPCSTR>(uintptr_t{atom}));
  ASSERT_NE(byAtom, nullptr);
  EXPECT_FALSE(UnregisterClassA("KvTestC", nullptr)) << "a window still uses the class";
  EXPECT_TRUE(DestroyWindow(byAtom));
  EXPECT_TRUE(UnregisterClassA("kvTESTc", nullptr));
  EXPECT_FALSE(UnregisterClassA("KvTestC", nullptr));
  EXPECT_EQ(createWindow("KvTestC"), nullptr);
  EXPECT_EQ(createWindow(nullptr), nullptr);
}

// WM_CREATE is sent from inside CreateWindowExA, so it is already in the list when the handle
// comes back, and it carries that same handle.
TEST_F(PlatformMessages, CreateSendsWmCreateWithTheParameter) {
  int param = 0;
  HWND w = createWindow("KvTestA", &param);
  ASSERT_NE(w, nullptr);
  windows.push_back(w);
  EXPECT_TRUE(IsWindow(w));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_CREATE);
  EXPECT_EQ(seen[0].hwnd, w);
  EXPECT_EQ(createParam, &param);
  // A window procedure that answers -1 to WM_CREATE refuses the window.
  createAnswer = -1;
  EXPECT_EQ(createWindow("KvTestA"), nullptr);
}

// The messages come out in the order they were posted, b's before a's, though a is the older
// window.
TEST_F(PlatformMessages, DispatchReachesTheTargetWindowsProcedure) {
  HWND a = make("KvTestA");
  HWND b = make("KvTestB");
  seen.clear();
  EXPECT_TRUE(PostMessageA(b, WM_USER + 1, 11, 12));
  EXPECT_TRUE(PostMessageA(a, WM_USER + 2, 21, 22));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_FALSE(TranslateMessage(&msg));
  EXPECT_EQ(DispatchMessageA(&msg), 0);  // DefWindowProcA's answer
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&msg), 1021);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].proc, 'B');
  EXPECT_EQ(seen[0].wParam, 11u);
  EXPECT_EQ(seen[0].lParam, 12);
  EXPECT_EQ(seen[1].proc, 'A');
  EXPECT_EQ(seen[1].hwnd, a);
  // Sending calls the procedure at once and returns its answer, 5 + 1000; nothing passes through
  // the queue, as the last peek shows.
  EXPECT_EQ(SendMessageA(a, WM_USER, 5, 0), 1005);
  EXPECT_EQ(seen.back().proc, 'A');
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(PlatformMessages, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
  HWND a = make("KvTestA");
  HWND b = make("KvTestB");
  PostMessageA(a, WM_USER + 1, 1, 0);
  PostMessageA(b, WM_USER + 2, 2, 0);
  PostMessageA(nullptr, WM_APP, 3, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u) << "PM_NOREMOVE leaves the message first in the queue";
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // A range of one number reaches past the two messages ahead of it and leaves them in place.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(intptr_t{-1}), 0, 0, PM_REMOVE))
      << "only messages for no window remain wanted, and there are none";
  // The two messages left are WM_USER + 1 and WM_USER + 2, both just below this range.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
}

// When b is destroyed, one of its messages has been taken but not dispatched, WM_USER + 3 is still
// queued, and WM_USER + 10 was posted by its own procedure. None of them may reach procB
// afterwards, while a's message must survive.
TEST_F(PlatformMessages, ADestroyedWindowsMessagesAreDropped) {
  HWND a = make("KvTestA");
  HWND b = make("KvTestB");
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(a, WM_USER + 2, 0, 0);
  PostMessageA(b, WM_USER + 3, 0, 0);
  MSG taken{};
  ASSERT_TRUE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(taken.hwnd, b);
  seen.clear();
  // WM_USER + 9 makes B post to itself; that message goes with the window too.
  PostMessageA(b, WM_USER + 9, 0, 0);
  MSG nine{};
  // The range is needed because the messages for a and b posted earlier are still ahead in the
  // queue.
  ASSERT_TRUE(PeekMessageA(&nine, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  DispatchMessageA(&nine);
  EXPECT_TRUE(DestroyWindow(b));
  // These are WM_USER + 9 and WM_DESTROY. The count must stay at 2 when the old message is
  // dispatched below.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, WM_DESTROY);
  EXPECT_EQ(seen[1].hwnd, b);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(DestroyWindow(b));
  EXPECT_EQ(DispatchMessageA(&taken), 0) << "a message taken before the window went is dropped";
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(PostMessageA(b, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(b, WM_USER, 0, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // A new window in the freed slot does not answer to the old handle.
  HWND c = make("KvTestB");
  EXPECT_NE(c, b);
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(PlatformMessages, DefWindowProcClosesAWindowOnWmClose) {
  HWND b = createWindow("KvTestB");
  ASSERT_NE(b, nullptr);
  seen.clear();
  // The window is gone before SendMessageA returns, so its handle is already dead on the next
  // line.
  EXPECT_EQ(SendMessageA(b, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(b));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, WM_CLOSE);
  EXPECT_EQ(seen[1].message, WM_DESTROY);
}

TEST_F(PlatformMessages, KeyMessagesAreTranslated) {
  for (UINT m : {WM_KEYDOWN, WM_KEYUP}) {
    MSG msg{nullptr, m, VK_SPACE, 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&msg)) << m;
  }
  MSG other{nullptr, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&other));
  EXPECT_FALSE(TranslateMessage(nullptr));
  EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

// The quit message is found only once no posted message fits, although it was asked for first. A
// window filter hides it, a range does not, and PM_REMOVE takes it away for good.
TEST_F(PlatformMessages, QuitComesAfterThePostedMessages) {
  HWND a = make("KvTestA");
  PostQuitMessage(7);
  PostMessageA(a, WM_USER, 0, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_FALSE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE)) << "the quit message belongs to no window";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE)) << "whatever the range";
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

struct HookLog {
  int calls = 0;
  // Gets one message, during the second hook call; null posts nothing.
  HWND post = nullptr;
  uint64_t peeksSeen = 0;
};

void hook(void* context) {
  auto* log = static_cast<HookLog*>(context);
  ++log->calls;
  // The peek that called the hook is already counted, so the first call reads 1.
  log->peeksSeen = kvPeekCount();
  if (log->post && log->calls == 2) PostMessageA(log->post, WM_USER + 5, 0, 0);
  MSG nested;
  PeekMessageA(&nested, nullptr, 0, 0, PM_NOREMOVE);  // no hook call from inside the hook
}

// The count goes to 1 and 2 for the first peek and the one nested in its hook, then to 3 and 4 for
// the second pair.
TEST_F(PlatformMessages, ThePeekHookRunsBeforeTheQueueIsLookedAt) {
  HWND a = make("KvTestA");
  HookLog log;
  log.post = a;
  kvResetPeekCount();
  kvSetPeekHook(hook, &log);
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.peeksSeen, 1u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the message the hook posted is found at once";
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(kvPeekCount(), 4u) << "two peeks and one from inside each hook call";
  kvSetPeekHook(nullptr, nullptr);
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(log.calls, 2);
  kvResetPeekCount();
  EXPECT_EQ(kvPeekCount(), 0u);
}

// The clock starts at 1000 and gains 5 for each peek that finds nothing. Posting a message or
// finding one leaves it alone, so the two empty peeks after the message take it from 1005 to 1015.
TEST_F(PlatformMessages, TheDrivenClockMovesOnlyWhenThePeekFindsNothing) {
  HWND a = make("KvTestA");
  kvUseDrivenClock(1000, 5);
  EXPECT_EQ(GetTickCount(), 1000u);
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetTickCount(), 1005u);
  PostMessageA(a, WM_USER, 0, 0);
  EXPECT_EQ(GetTickCount(), 1005u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.time, 1005u);
  EXPECT_EQ(GetTickCount(), 1005u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetTickCount(), 1015u);
  // A frame loop that waits for a tick always gets there.
  const DWORD due = GetTickCount() + 100;
  int passes = 0;
  // From 1015 to 1115 at 5 a pass makes 20 passes; the limit of 1000 ends the loop should the
  // clock stand still.
  while (GetTickCount() < due && passes < 1000) {
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    ++passes;
  }
  EXPECT_EQ(passes, 20);
}

}  // namespace
