#include "bitmap/graphics_target.h"

#include <new>

#include "bitmap/blitter.h"
#include "bitmap/dib.h"
#include "bitmap/surface_bitmap.h"
#include "plugin/host_services.h"
#include "plugin/wrap.h"

GraphicsTarget::~GraphicsTarget() { hostsvc::unlock(graphics); }

GraphicsTarget* Blitter::newGraphicsTarget(HostObject control) {
  auto* target = new (std::nothrow) GraphicsTarget;
  if (!target) return nullptr;
  const ControlBounds bounds = hostsvc::controlBounds(control);
  target->graphics = hostsvc::controlGraphics(control);
  target->originX = bounds.left;
  target->originY = bounds.top;
  // Right is just outside the control: left 10 and right 110 give width 100.
  target->width = int32_t(bounds.right) - bounds.left;
  target->height = int32_t(bounds.bottom) - bounds.top;
  return target;
}

void Blitter::copyToTarget(SurfaceBitmap* source, int32_t sx, int32_t sy, int32_t width, int32_t height,
                           GraphicsTarget* target, int32_t dx, int32_t dy) {
  // A control whose host gave it no graphics has nothing to copy onto; its
  // device context would be asked of a null object.
  if (!source || !source->colorBitmap || !target || !target->graphics) return;
  // Within HostCopies the source's DC of those copies, made at the first;
  // GDI reads the pixels and may not be done with them when BitBlt returns.
  if (source->hostCopies && !source->hostDC) {
    MemoryDC dc(source->colorBitmap, "srcDC is nil");
    source->hostDC = dc.release();
    if (!source->hostDC) source->hostCopies = false;  // each copy makes its own
  }
  MemoryDC own(source->colorBitmap, "srcDC is nil", !source->hostDC);
  HDC src = source->hostDC ? source->hostDC : HDC(own);
  HDC dc = hostsvc::graphicsDC(target->graphics);
  BitBlt(dc, add32(target->originX, dx), add32(target->originY, dy), width, height, src, sx, sy, SRCCOPY);
  if (source->colorBits) source->gdiBusy = true;
}

HostCopies::HostCopies(SurfaceBitmap* source) {
  if (!source || !source->colorBits || source->hostCopies) return;
  source->hostCopies = true;
  source_ = source;
}

HostCopies::~HostCopies() {
  if (!source_) return;
  // Deleted holding the colours, which lets the bitmap go with it.
  if (source_->hostDC) DeleteDC(source_->hostDC);
  source_->hostDC = nullptr;
  source_->hostCopies = false;
}
