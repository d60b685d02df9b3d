// A read-only look at a host window's framebuffer pixels: 32-bit B, G, R, X
// rows, found through the window's DIB section (GetObject).
#pragma once

#include <stdint.h>

#include "host/host.h"

namespace demo {

struct FrameView {
  const uint8_t* bits = nullptr;
  int width = 0, height = 0;
  int stride = 0;  // bytes from one row to the next, negative for bottom-up
  const uint8_t* row(int y) const { return bits + intptr_t(y) * stride; }
  explicit operator bool() const { return bits != nullptr; }
};

// Empty when the framebuffer is not a 32-bit DIB section.
FrameView windowFrame(const host::Runtime& rt, HostObject window);

}  // namespace demo
