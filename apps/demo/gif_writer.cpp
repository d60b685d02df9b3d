/*
 * Writes an animated GIF through giflib, storing for each frame only the rectangle that changed
 * since the one before. A caller opens the file, adds frames of the size given at opening, then
 * closes it. The last picture is kept as packed RGB, and each new frame is compared with it, cut
 * down, given its own 256-colour table and written. The first error is kept and makes later adds
 * return false, so the result of closing also tells whether the adding went well.
 */
#include "apps/demo/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>

namespace demo {
namespace {

constexpr int kColors = 256;

// The fourth byte is left out, so a difference there doesn't count as a change. Bytes 0x10, 0x20,
// 0x30 give 0x302010.
uint32_t rgbAt(const uint8_t* bgrx) { return uint32_t(bgrx[2]) << 16 | uint32_t(bgrx[1]) << 8 | bgrx[0]; }

}  // namespace

GifWriter::~GifWriter() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

// Keeps an earlier message, since the first failure is the cause of later ones. The constant false
// lets callers return the call itself.
bool GifWriter::fail(const char* what, int code) {
  if (error_.empty()) error_ = std::string(what) + ": " + (GifErrorString(code) ? GifErrorString(code) : "unknown");
  return false;
}

bool GifWriter::open(const std::string& path, int width, int height) {
  // Made with the usual permissions (giflib's own open makes it private).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    error_ = "cannot create " + path;
    return false;
  }
  int code = 0;
  // On success giflib owns the descriptor, and EGifCloseFile closes it.
  gif_ = EGifOpenFileHandle(fd, &code);
  if (!gif_) {
    ::close(fd);
    return fail(("cannot create " + path).c_str(), code);
  }
  width_ = width;
  height_ = height;
  EGifSetGifVersion(gif_, true);
  // Every frame brings its own colours; the screen has none.
  if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) != GIF_OK)
    return fail("cannot write the screen description", gif_->Error);
  // Loop forever.
  const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof(app), app) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof(loop), loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
    return fail("cannot write the loop extension", gif_->Error);
  previous_.assign(size_t(width) * height, 0);
  return true;
}

bool GifWriter::add(const FrameView& frame, int delayCs) {
  if (!gif_ || !error_.empty()) return false;
  if (frame.width != width_ || frame.height != height_) {
    error_ = "a frame of another size";
    return false;
  }
  // The bounds start inverted, so the first changed pixel sets all four, and right stays -1 if
  // nothing changed. Changes at x = 10 and x = 14 give left 10 and w 5.
  int left = width_, right = -1, top = height_, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* p = frame.row(y);
    const uint32_t* before = &previous_[size_t(y) * width_];
    for (int x = 0; x < width_; ++x, p += 4) {
      // The first frame takes every pixel, even those equal to the zeros previous_ starts with, so
      // it covers the whole screen.
      if (frames_ > 0 && rgbAt(p) == before[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) left = right = top = bottom = 0;  // unchanged: one pixel, to keep the timing
  const int w = right - left + 1, h = bottom - top + 1;

  const size_t n = size_t(w) * h;
  red_.resize(n);
  green_.resize(n);
  blue_.resize(n);
  indices_.resize(n);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = frame.row(top + y) + 4 * left;
    // Updating only the rectangle is enough, because pixels outside it already match.
    uint32_t* keep = &previous_[size_t(top + y) * width_ + left];
    for (int x = 0; x < w; ++x, p += 4) {
      const size_t i = size_t(y) * w + x;
      blue_[i] = p[0];
      green_[i] = p[1];
      red_[i] = p[2];
      keep[x] = rgbAt(p);
    }
  }
  GifColorType colors[kColors] = {};
  int count = kColors;
  if (GifQuantizeBuffer(unsigned(w), unsigned(h), &count, red_.data(), green_.data(), blue_.data(), indices_.data(),
                        colors) != GIF_OK)
    return fail("cannot choose the colours of a frame", D_GIF_ERR_NOT_ENOUGH_MEM);
  // The quantiser's colours carry 5 bits a channel; the mean of the pixels
  // each one stands for is the colour itself where it stands for one.
  uint64_t sum[kColors][3] = {}, members[kColors] = {};
  for (size_t i = 0; i < n; ++i) {
    uint64_t* s = sum[indices_[i]];
    s[0] += red_[i];
    s[1] += green_[i];
    s[2] += blue_[i];
    ++members[indices_[i]];
  }
  // Adding m / 2 rounds to nearest: reds 10, 11 and 11 sum to 32, and (32 + 1) / 3 gives 11, not
  // 10. Entries without pixels are skipped, which avoids dividing by zero.
  for (int c = 0; c < kColors; ++c) {
    const uint64_t m = members[c];
    if (m)
      colors[c] = {GifByteType((sum[c][0] + m / 2) / m), GifByteType((sum[c][1] + m / 2) / m),
                   GifByteType((sum[c][2] + m / 2) / m)};
  }
  ColorMapObject* map = GifMakeMapObject(kColors, colors);
  if (!map) return fail("cannot make a colour table", D_GIF_ERR_NOT_ENOUGH_MEM);

  GraphicsControlBlock gcb{};
  // The earlier picture must stay on screen, since the pixels outside the rectangle aren't written
  // again.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = delayCs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const size_t extSize = EGifGCBToExtension(&gcb, ext);
  const bool described = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(extSize), ext) == GIF_OK &&
                         EGifPutImageDesc(gif_, left, top, w, h, false, map) == GIF_OK;
  // giflib copies the map into its own records, so ours is freed before the result is checked, on
  // both paths.
  GifFreeMapObject(map);
  if (!described) return fail("cannot write a frame", gif_->Error);
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif_, &indices_[size_t(y) * w], w) != GIF_OK) return fail("cannot write a frame", gif_->Error);
  ++frames_;
  return true;
}

bool GifWriter::close() {
  if (!gif_) return error_.empty();
  int code = 0;
  const bool ok = EGifCloseFile(gif_, &code) == GIF_OK;
  // Cleared even when closing fails, so that the destructor or a second call doesn't close the
  // handle again.
  gif_ = nullptr;
  if (!ok) fail("cannot finish the file", code);
  return error_.empty();
}

}  // namespace demo
