// The stand-in's process-wide switches, set for a scope: each guard sets its
// switch when made and puts back what it found when it goes, so that a test
// that stops at a failed ASSERT leaves the next test in the mode it expects.
#pragma once

#include "platform/device.h"

namespace kvtest {

// BitBlt by the kind of copy `paths` chooses (see kvSetBlitFastPaths).
class BlitPaths {
 public:
  explicit BlitPaths(int paths) : before_(kvBlitFastPaths()) { kvSetBlitFastPaths(paths); }
  ~BlitPaths() { kvSetBlitFastPaths(before_); }
  BlitPaths(const BlitPaths&) = delete;
  BlitPaths& operator=(const BlitPaths&) = delete;

 private:
  int before_;
};

// A peek hook for the scope; none after it, as every test starts (the hook
// cannot be read back, and its context is usually on the test's stack).
class PeekHook {
 public:
  PeekHook(KvPeekHook hook, void* context) { kvSetPeekHook(hook, context); }
  ~PeekHook() { kvSetPeekHook(nullptr, nullptr); }
  PeekHook(const PeekHook&) = delete;
  PeekHook& operator=(const PeekHook&) = delete;
};

}  // namespace kvtest
