// Checksums of framebuffers, for golden frames: zlib's CRC-32 of the pixels
// as R, G, B bytes, rows top to bottom.

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "host/host_impl.h"

namespace host {

uint32_t Runtime::windowChecksum(HostObject window) const {
  return windowChecksum(window, 0, 0, windowWidth(window), windowHeight(window));
}

// The rectangle is clipped to the framebuffer.
uint32_t Runtime::windowChecksum(HostObject window, int32_t x, int32_t y, int32_t width, int32_t height) const {
  const Object& o = impl_->use(window, "windowChecksum");
  if (!o.window) impl_->fatal("windowChecksum of a " + o.cls->name + " object");
  const Raster& r = o.window->framebuffer.raster;
  const int64_t x0 = std::clamp<int64_t>(x, 0, r.width), x1 = std::clamp<int64_t>(int64_t(x) + width, 0, r.width);
  const int64_t y0 = std::clamp<int64_t>(y, 0, r.height), y1 = std::clamp<int64_t>(int64_t(y) + height, 0, r.height);
  uLong crc = crc32(0, Z_NULL, 0);
  if (x0 >= x1 || !r.bits) return uint32_t(crc);
  std::vector<uint8_t> row(size_t(x1 - x0) * 3);
  for (int64_t yy = y0; yy < y1; ++yy) {
    readRgb(r, int32_t(x0), int32_t(yy), int32_t(x1 - x0), row.data());
    crc = crc32(crc, row.data(), uInt(row.size()));
  }
  return uint32_t(crc);
}

}  // namespace host
