// Pictures from PNG files and framebuffers to PNG files, through libpng's
// simplified interface.

#include <png.h>

#include <vector>

#include "host/host_impl.h"

namespace host {

// Copies the raster into one tight buffer of width * 3 bytes a row, so libpng sees neither the
// raster's depth nor its row padding. Answers false for a raster without bits or when libpng
// cannot write the file.
bool writePng(const Raster& r, const std::string& path) {
  if (!r.bits) return false;
  std::vector<uint8_t> rgb(size_t(r.width) * r.height * 3);
  for (int32_t y = 0; y < r.height; ++y) readRgb(r, 0, y, r.width, rgb.data() + size_t(y) * r.width * 3);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(r.width);
  image.height = png_uint_32(r.height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), r.width * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Transparent parts of the file come out over white, the engine's
// transparent colour.
HostObject Runtime::loadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  // Set between the two reads: the first fills in the file's own format, and this one decides both
  // PNG_IMAGE_SIZE and what the second read delivers.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  const int32_t width = int32_t(image.width), height = int32_t(image.height);
  HostObject picture = impl_->newPicture(width, height, 32);
  if (!picture) return nullptr;
  const Raster& r = impl_->find(picture)->picture->dib.raster;
  // The picture has depth 32, so writeRgb stores B, G, R and a zero byte for each pixel.
  for (int32_t y = 0; y < height; ++y) writeRgb(r, 0, y, width, rgb.data() + size_t(y) * width * 3);
  return picture;
}

}  // namespace host
