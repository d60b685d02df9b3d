// Keeps a control object alive while application code runs that may drop
// every other lock on it: a PaintTile handler can close the control, and the
// operation that raised the event still reads the control's record after it.
#pragma once

#include "plugin/host_abi.h"
#include "plugin/host_services.h"

class ControlHold {
 public:
  explicit ControlHold(HostObject control) : control_(control) { hostsvc::lock(control_); }
  ~ControlHold() { hostsvc::unlock(control_); }
  ControlHold(const ControlHold&) = delete;
  ControlHold& operator=(const ControlHold&) = delete;

 private:
  HostObject control_;
};
