// Saving pictures and windows as PNG files, through the writePng of the
// build (libpng, or zlib alone on Windows).
#include "host/host_impl.h"

namespace host {

bool Runtime::savePicturePng(HostObject picture, const std::string& path) const {
  const Object& o = impl_->use(picture, "savePicturePng");
  if (!o.picture) impl_->fatal("savePicturePng of a " + o.cls->name + " object");
  std::string why;
  if (writePng(o.picture->dib.raster, path, why)) return true;
  impl_->lastError = "cannot save " + path + ": " + why;
  return false;
}

bool Runtime::saveWindowPng(HostObject window, const std::string& path) const {
  const Object& o = impl_->use(window, "saveWindowPng");
  if (!o.window) impl_->fatal("saveWindowPng of a " + o.cls->name + " object");
  std::string why;
  if (writePng(o.window->framebuffer.raster, path, why)) return true;
  impl_->lastError = "cannot save " + path + ": " + why;
  return false;
}

}  // namespace host
