// Host runtimes made one after another in one process, as a fuzzer or a
// long test run makes them: each registers its window class and gives it
// back, so the last one still gets its windows.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "platform/device.h"

namespace {

TEST(HostRuntimes, TwentyThousandInTurnEachGetAWindow) {
  const int gdi = kvLiveGdiObjects(), dcs = kvLiveDCs();
  for (int i = 0; i < 20000; ++i) {
    host::Runtime rt;
    HostObject window = rt.newWindow(4, 4);
    ASSERT_NE(window, nullptr) << "runtime " << i;
    const std::string error = rt.hostErrors().empty() ? std::string() : rt.hostErrors().back();
    ASSERT_NE(rt.windowHandle(window), nullptr) << "runtime " << i << ": " << error;
    rt.unlock(window);
    ASSERT_TRUE(rt.hostErrors().empty()) << "runtime " << i << ": " << error;
  }
  if (kvDeviceAvailable()) {
    EXPECT_EQ(kvLiveGdiObjects(), gdi);
    EXPECT_EQ(kvLiveDCs(), dcs);
  }
}

}  // namespace
