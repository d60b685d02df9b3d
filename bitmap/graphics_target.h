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

class SurfaceBitmap;

// The copies of one flush of a bitmap onto the control (Blitter::
// copyToTarget), with direct pixels: the bitmap's memory DC is made at the
// first of them, serves them all and is deleted when this goes, instead of
// one for each copy. On the reference path, or when that DC cannot be made
// (reported as "srcDC is nil"), each copy makes its own. Nothing may delete
// the bitmap meanwhile.
class HostCopies {
 public:
  explicit HostCopies(SurfaceBitmap* source);
  ~HostCopies();
  HostCopies(const HostCopies&) = delete;
  HostCopies& operator=(const HostCopies&) = delete;

 private:
  SurfaceBitmap* source_ = nullptr;
};
