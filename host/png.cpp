// Pictures from PNG files and framebuffers to PNG files, through libpng's
// simplified interface.

#include <png.h>
#include <stdint.h>

#include <vector>

#include "host/host_impl.h"

namespace host {

bool writePng(const Raster& r, const std::string& path, std::string& why) {
  if (!r.bits) {
    why = "it has no pixels";
    return false;
  }
  std::vector<uint8_t> rgb(size_t(r.width) * r.height * 3);
  for (int32_t y = 0; y < r.height; ++y) readRgb(r, 0, y, r.width, rgb.data() + size_t(y) * r.width * 3);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(r.width);
  image.height = png_uint_32(r.height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), r.width * 3, nullptr) != 0;
  if (!ok) why = image.message;  // libpng's, the system's error text where a file could not be opened
  png_image_free(&image);
  return ok;
}

// Transparent parts of the file come out over white, the engine's
// transparent colour.
HostObject Runtime::loadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  auto failed = [&](const std::string& why) {
    impl_->lastError = "cannot load " + path + ": " + why;
    png_image_free(&image);
    return nullptr;
  };
  if (!png_image_begin_read_from_file(&image, path.c_str())) return failed(image.message);
  if (uint64_t(image.width) * image.height > uint64_t(INT32_MAX) / 4)
    return failed("its " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " pixels are more than a picture holds");
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return failed(image.message);
  png_image_free(&image);
  const int32_t width = int32_t(image.width), height = int32_t(image.height);
  HostObject picture = impl_->newPicture(width, height, 32);
  if (!picture) {
    impl_->lastError = "cannot load " + path + ": " + impl_->lastError;
    return nullptr;
  }
  const Raster& r = impl_->find(picture)->picture->dib.raster;
  for (int32_t y = 0; y < height; ++y) writeRgb(r, 0, y, width, rgb.data() + size_t(y) * width * 3);
  return picture;
}

}  // namespace host
