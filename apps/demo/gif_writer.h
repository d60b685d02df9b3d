// An animated GIF written frame by frame, in the 216 colours of the depth-8
// palette (index 36r + 6g + b, levels 0, 51, ..., 255). Frames of depth-8
// surfaces map to it exactly; other depths round each channel to the
// nearest level. Each frame after the first stores only the rectangle that
// changed, left in place over the one before.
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
  std::vector<uint8_t> previous_, current_;
  std::string error_;
};

}  // namespace demo
