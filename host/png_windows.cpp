// PNG files on Windows builds, which have zlib but no libpng: framebuffers
// and pictures are written as 8-bit RGB, one filter-0 row after another;
// reading PNG files is not available.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "host/host_impl.h"

namespace host {
namespace {

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBig32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

bool writePng(const Raster& r, const std::string& path, std::string& why) {
  if (!r.bits) {
    why = "it has no pixels";
    return false;
  }
  const size_t rowSize = size_t(r.width) * 3 + 1;  // the filter byte, then the pixels
  std::vector<uint8_t> raw(rowSize * size_t(r.height));
  for (int32_t y = 0; y < r.height; ++y) readRgb(r, 0, y, r.width, raw.data() + rowSize * size_t(y) + 1);
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) {
    why = "zlib could not compress its pixels";
    return false;
  }
  packed.resize(packedSize);
  std::vector<uint8_t> header;
  putBig32(header, uint32_t(r.width));
  putBig32(header, uint32_t(r.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter method 0, not interlaced
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", packed);
  putChunk(file, "IEND", {});
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    why = strerror(errno);
    return false;
  }
  const bool written = fwrite(file.data(), 1, file.size(), f) == file.size();
  const int writeError = errno;
  if (fclose(f) != 0 || !written) {
    why = strerror(written ? errno : writeError);
    return false;
  }
  return true;
}

HostObject Runtime::loadPicture(const std::string& path) {
  impl_->lastError = "cannot load " + path + ": reading PNG files is not available in this build";
  impl_->error(impl_->lastError);
  return nullptr;
}

}  // namespace host
