// The control's host graphics, with the control's origin and size as they
// were when the target was made. Holds one lock on the graphics object from
// construction to destruction.
#pragma once

#include <stdint.h>

#include "plugin/host_abi.h"

class TargetBase {
 public:
  virtual ~TargetBase() = default;
};

class GraphicsTarget : public TargetBase {
 public:
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  HostObject graphics = nullptr;

  ~GraphicsTarget() override;  // unlocks `graphics`
};
