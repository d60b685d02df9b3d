// Window class atoms are given back when a class is unregistered, so that a
// process may register and unregister classes for as long as it runs.
#include <gtest/gtest.h>
#include <stdint.h>

#include "platform/win32.h"
#include "support/windows_skip.h"

namespace {

LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

ATOM registerClass(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

// More cycles than there are class atoms (0xC000 to 0xFFFF), each class used
// by a window while it is registered.
TEST(ClassAtoms, AreReusedAfterTheirClassIsUnregistered) {
  for (int i = 0; i < 20000; ++i) {
    const ATOM atom = registerClass(i % 2 ? "KvAtomOdd" : "KvAtomEven");
    ASSERT_GE(atom, 0xC000) << "registration " << i;
    HWND w = CreateWindowExA(0, reinterpret_cast<LPCSTR>(uintptr_t{atom}), "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
#ifdef _WIN32
                             HWND_MESSAGE,
#else
                             nullptr,
#endif
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "registration " << i;
    ASSERT_TRUE(DestroyWindow(w));
    ASSERT_TRUE(UnregisterClassA(i % 2 ? "KvAtomOdd" : "KvAtomEven", nullptr)) << "registration " << i;
  }
}

TEST(ClassAtoms, TheLowestFreeAtomGoesToTheNextClass) {
  KV_STAND_IN_ONLY("shares its atom table with the classes of the system");
  const ATOM a = registerClass("KvAtomA");
  const ATOM b = registerClass("KvAtomB");
  const ATOM c = registerClass("KvAtomC");
  ASSERT_NE(a, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  ASSERT_TRUE(UnregisterClassA("KvAtomB", nullptr));
  EXPECT_EQ(registerClass("KvAtomD"), b) << "the freed atom, before the ones never used";
  EXPECT_EQ(registerClass("KvAtomE"), c + 1);
  for (const char* name : {"KvAtomA", "KvAtomC", "KvAtomD", "KvAtomE"}) EXPECT_TRUE(UnregisterClassA(name, nullptr));
  EXPECT_EQ(registerClass("KvAtomF"), a) << "every atom free again";
  EXPECT_TRUE(UnregisterClassA("KvAtomF", nullptr));
}

}  // namespace
