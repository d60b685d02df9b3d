/*
 * Writes frames of four-byte pixels as an endlessly looping GIF with one fixed palette, a 6 x 6 x
 * 6 colour cube. open must succeed first; it writes the header and sizes the two index buffers.
 * Each add then maps the frame to palette indices and stores just the rectangle that differs from
 * the frame before. The first error is kept in error_, stops further frames and makes close return
 * false.
 */
#include "apps/demo/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>

namespace demo {
namespace {

constexpr int kColors = 256;

// Maps a channel value to the nearest of six levels 51 apart: 25 gives 0, 26 gives 1, 255 gives 5.
struct Levels {
  uint8_t of[256];
  Levels() {
    for (int c = 0; c < 256; ++c) of[c] = uint8_t((c + 25) / 51);
  }
};
const Levels kLevels;

}  // namespace

GifWriter::~GifWriter() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

// Always returns false, so callers can return its result directly; a later error never replaces
// the first.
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
  gif_ = EGifOpenFileHandle(fd, &code);
  if (!gif_) {
    ::close(fd);
    return fail(("cannot create " + path).c_str(), code);
  }
  width_ = width;
  height_ = height;
  EGifSetGifVersion(gif_, true);
  // A GIF colour table's size must be a power of two, so the 216 cube colours are padded with
  // black to 256.
  GifColorType colors[kColors] = {};
  for (int i = 0; i < 216; ++i)
    colors[i] = {GifByteType(i / 36 * 51), GifByteType(i / 6 % 6 * 51), GifByteType(i % 6 * 51)};
  ColorMapObject* map = GifMakeMapObject(kColors, colors);
  const bool ok = map && EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok) return fail("cannot write the screen description", gif_->Error);
  // Loop forever.
  const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof(app), app) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof(loop), loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
    return fail("cannot write the loop extension", gif_->Error);
  previous_.assign(size_t(width) * height, 0);
  current_.resize(previous_.size());
  return true;
}

bool GifWriter::add(const FrameView& frame, int delayCs) {
  if (!gif_ || !error_.empty()) return false;
  if (frame.width != width_ || frame.height != height_) {
    error_ = "a frame of another size";
    return false;
  }
  int left = width_, right = -1, top = height_, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* p = frame.row(y);
    uint8_t* out = &current_[size_t(y) * width_];
    const uint8_t* before = &previous_[size_t(y) * width_];
    for (int x = 0; x < width_; ++x, p += 4) {
      // Must mirror the palette order built in open: red 255, green 128, blue 0 gives 36 * 5 + 6 *
      // 3 + 0 = 198, which is shown as 255, 153, 0.
      out[x] = uint8_t(36 * kLevels.of[p[2]] + 6 * kLevels.of[p[1]] + kLevels.of[p[0]]);
      // The first frame counts as changed everywhere, so it covers the full screen.
      if (frames_ == 0 || out[x] != before[x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) left = right = top = bottom = 0;  // unchanged: one pixel, to keep the timing

  GraphicsControlBlock gcb{};
  // The earlier picture stays on screen, which is what lets a partial rectangle complete it.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = delayCs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  const int w = right - left + 1, h = bottom - top + 1;
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) != GIF_OK ||
      EGifPutImageDesc(gif_, left, top, w, h, false, nullptr) != GIF_OK)
    return fail("cannot write a frame", gif_->Error);
  for (int y = top; y <= bottom; ++y)
    if (EGifPutLine(gif_, &current_[size_t(y) * width_ + left], w) != GIF_OK)
      return fail("cannot write a frame", gif_->Error);
  // The old buffer needs no clearing, as the next add overwrites every index.
  previous_.swap(current_);
  ++frames_;
  return true;
}

bool GifWriter::close() {
  if (!gif_) return error_.empty();
  int code = 0;
  const bool ok = EGifCloseFile(gif_, &code) == GIF_OK;
  // Keeps the destructor or a second close from closing the handle again.
  gif_ = nullptr;
  if (!ok) fail("cannot finish the file", code);
  return error_.empty();
}

}  // namespace demo
