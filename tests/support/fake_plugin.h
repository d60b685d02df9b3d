// A small plugin linked into the host's own tests: one class ("Widget") and
// one control ("Gadget") whose records cover every accessor kind, every
// method signature the host dispatches, the three events and the four
// lifecycle callbacks. Each entry calls the host only through the resolver
// its entry point was given, asking for the service by name every time, as
// a plugin does. Tests run it with Fixture::entry() answering fake::entry.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "plugin/host_abi.h"

namespace kvtest::fake {

struct WidgetData {
  int32_t count;  // "Count", standard Integer
  uint8_t flag;   // "Flag", standard Boolean
  uint8_t pad[3];
  HostObject image;  // "Image", standard Picture, set without a lock
  HostObject kept;   // "Keep(p as Picture)" holds one lock on it
  int32_t slots[4];  // "Slot0".."Slot3", a custom getter and setter told apart by param
  int32_t constructed;
};

struct GadgetData {
  int32_t value;  // "Value", standard Integer
  int32_t constructs;
  int32_t opens;
  int32_t closes;
  int32_t redraws;
};

// Everything the fake plugin's callbacks saw, in order ("construct Gadget",
// "open", "close", "redraw", ...), since the last entry().
struct Log {
  std::vector<std::string> calls;
  HostObject lastRedrawGraphics = nullptr;
};
Log& log();

extern "C" void entry(HostResolver resolver);
extern ClassRecord widgetRecord;
extern ControlRecord gadgetRecord;

// Calls a service by name through the resolver entry() was given; null when
// the host does not offer it.
void* service(const char* name);

WidgetData* widget(HostObject object);  // through widgetRecord's dataOffset
GadgetData* gadget(HostObject object);  // through gadgetRecord's dataOffset

// Raises the Gadget's events as the real plugin does: asks
// "GetEventInstance" with the event's token and calls what it answers.
// Each returns false when the host answered null.
bool raiseNextFrame(HostObject gadget);
bool raisePaintTile(HostObject gadget, HostObject graphics, int32_t column, int32_t row);
bool raiseCollision(HostObject gadget, HostObject s1, HostObject s2);

}  // namespace kvtest::fake
