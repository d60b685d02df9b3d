// Skips for what a Windows build cannot do: on a real Windows (Wine in our
// runs) there is no stand-in to drive or to look into, and no PNG reader.
#pragma once

#include <gtest/gtest.h>

#include "platform/device.h"

// First statement of a test that presses keys, drives the clock, injects a
// GDI fault, watches copies or counts GDI objects through the stand-in.
#define KV_NEEDS_DEVICE()                                                              \
  do {                                                                                 \
    if (!kvDeviceAvailable()) GTEST_SKIP() << "needs the stand-in's device interface"; \
  } while (0)

// First statement of a test that reads PNG files back.
#ifdef _WIN32
#define KV_NEEDS_PNG_READER() GTEST_SKIP() << "reading PNG files needs libpng, which Windows builds do not have"
#else
#define KV_NEEDS_PNG_READER() static_cast<void>(0)
#endif

// First statement of a test of the stand-in's own behaviour where a real
// Windows (Wine, in our runs) behaves otherwise; `how` says what it does
// there. Nothing the plugin does depends on it.
#define KV_STAND_IN_ONLY(how)                                                                             \
  do {                                                                                                    \
    if (!kvDeviceAvailable()) GTEST_SKIP() << "checks the stand-in's own behaviour; a real Windows " how; \
  } while (0)
