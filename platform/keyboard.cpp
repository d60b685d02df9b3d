// Keyboard and mouse buttons: the state a person at the machine sets with
// the device interface, read back as Windows reports it.
#include <string.h>

#include "platform/device.h"
#include "platform/win32.h"

namespace {

struct Keyboard {
  // Bit 7: held. Bit 0: toggled, flipped by each press as Windows does.
  BYTE state[256] = {};
  int failures = 0;
};

Keyboard& keyboard() {
  static Keyboard k;
  return k;
}

bool validKey(int key) { return key >= 0 && key < 256; }

}  // namespace

extern "C" {

BOOL WINAPI GetKeyboardState(PBYTE state) {
  Keyboard& k = keyboard();
  if (k.failures > 0) {
    --k.failures;
    return FALSE;
  }
  if (!state) return FALSE;
  memcpy(state, k.state, sizeof k.state);
  return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
  if (!validKey(virtualKey)) return 0;
  return (keyboard().state[virtualKey] & 0x80) ? static_cast<SHORT>(-0x8000) : SHORT{0};
}

void kvKeyDown(int virtualKey) {
  if (!validKey(virtualKey)) return;
  BYTE& b = keyboard().state[virtualKey];
  if (!(b & 0x80)) b = static_cast<BYTE>((b ^ 0x01) | 0x80);
}

void kvKeyUp(int virtualKey) {
  if (!validKey(virtualKey)) return;
  keyboard().state[virtualKey] &= 0x7F;
}

void kvReleaseAllKeys(void) {
  for (BYTE& b : keyboard().state) b &= 0x7F;
}

void kvFailKeyboardState(int n) { keyboard().failures = n > 0 ? n : 0; }

}  // extern "C"
