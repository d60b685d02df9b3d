// An animated GIF written frame by frame. Each frame after the first stores
// only the rectangle whose pixels changed, left in place over the one before,
// with a colour table of its own chosen for that rectangle: giflib's
// quantiser (median cut over 5-bit channels) picks at most 256 colours, and
// each is then made the mean of the pixels it stands for, so a rectangle of
// at most 256 colours, as every depth-8 frame is, comes out exact.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "apps/demo/frame_view.h"

typedef struct GifFileType GifFileType;

namespace demo {

class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Starts the file; false (with error() saying why) when it cannot be made.
  bool open(const std::string& path, int width, int height);
  // Appends a frame shown for `delayCs` hundredths of a second. The frame
  // must have the size given to open().
  bool add(const FrameView& frame, int delayCs);
  // Finishes the file; false when any write failed.
  bool close();

  int frames() const { return frames_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* what, int code);

  GifFileType* gif_ = nullptr;
  int width_ = 0, height_ = 0, frames_ = 0;
  std::vector<uint32_t> previous_;  // the last frame's pixels, 0x00RRGGBB
  std::vector<uint8_t> red_, green_, blue_, indices_;
  std::string error_;
};

}  // namespace demo
