// The debugger output: kept for the tests to read, written nowhere else.
#include <string>

#include "platform/device.h"
#include "platform/win32.h"

namespace {

// Past this the oldest half is dropped, so a program that keeps failing
// does not grow the buffer without end.
constexpr size_t kLimit = 1u << 20;

std::string& output() {
  static std::string text;
  return text;
}

}  // namespace

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::string& out = output();
  try {
    out += text;
    if (out.size() > kLimit) out.erase(0, out.size() - kLimit / 2);
  } catch (const std::bad_alloc&) {
    // Debugger output is best effort: with no memory the text is lost.
  }
}

const char* kvDebugOutput(void) { return output().c_str(); }

void kvClearDebugOutput(void) { output().clear(); }

}  // extern "C"
