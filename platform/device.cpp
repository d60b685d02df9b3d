// The device interface is always there on the stand-in.
#include "platform/device.h"

extern "C" int kvDeviceAvailable(void) { return 1; }
