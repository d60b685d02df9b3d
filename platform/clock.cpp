// The tick counter: the machine's monotonic milliseconds, or a clock that
// the tests drive and that PeekMessageA moves when the queue is empty.
#include "platform/clock.h"

#include <time.h>

#include "platform/device.h"
#include "platform/win32.h"

namespace kv {

namespace {

struct Clock {
  bool driven = false;
  uint32_t tick = 0;
  uint32_t idleStep = 0;
};

Clock& tickClock() {
  static Clock c;
  return c;
}

}  // namespace

void clockIdle() {
  Clock& c = tickClock();
  if (c.driven) c.tick += c.idleStep;
}

}  // namespace kv

using namespace kv;

extern "C" {

DWORD WINAPI GetTickCount(void) {
  const Clock& c = tickClock();
  if (c.driven) return c.tick;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

void WINAPI Sleep(DWORD milliseconds) {
  Clock& c = tickClock();
  if (c.driven) {
    c.tick += milliseconds;
    return;
  }
  timespec wait{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void kvUseRealClock(void) { tickClock().driven = false; }

void kvUseDrivenClock(uint32_t startTick, uint32_t idleStep) {
  Clock& c = tickClock();
  c.driven = true;
  c.tick = startTick;
  c.idleStep = idleStep;
}

void kvAdvanceClock(uint32_t milliseconds) { tickClock().tick += milliseconds; }

void kvSetClock(uint32_t tick) { tickClock().tick = tick; }

}  // extern "C"
