// The generic per-pixel path of BitBlt: the whole source rectangle is read
// first, then each destination pixel is converted, combined and written on
// its own. It is the reference that the row routines are tested against.
#include <new>
#include <vector>

#include "raster/blit_job.h"
#include "raster/pixel_access.h"
#include "raster/pixel_convert.h"

namespace kv {

namespace {

// Turns the run-time destination format into a template argument; convert below does the same for
// the source, so together they reach all 25 pairs.
template <PixelFormat S>
uint32_t convertFrom(uint32_t v, PixelFormat d, const RowContext& c) {
  switch (d) {
    case PixelFormat::Mono: return convertPixel<S, PixelFormat::Mono>(v, c);
    case PixelFormat::Index8: return convertPixel<S, PixelFormat::Index8>(v, c);
    case PixelFormat::Rgb555: return convertPixel<S, PixelFormat::Rgb555>(v, c);
    case PixelFormat::Bgr24: return convertPixel<S, PixelFormat::Bgr24>(v, c);
    case PixelFormat::Bgrx32: break;
  }
  return convertPixel<S, PixelFormat::Bgrx32>(v, c);
}

uint32_t convert(uint32_t v, PixelFormat s, PixelFormat d, const RowContext& c) {
  switch (s) {
    case PixelFormat::Mono: return convertFrom<PixelFormat::Mono>(v, d, c);
    case PixelFormat::Index8: return convertFrom<PixelFormat::Index8>(v, d, c);
    case PixelFormat::Rgb555: return convertFrom<PixelFormat::Rgb555>(v, d, c);
    case PixelFormat::Bgr24: return convertFrom<PixelFormat::Bgr24>(v, d, c);
    case PixelFormat::Bgrx32: break;
  }
  return convertFrom<PixelFormat::Bgrx32>(v, d, c);
}

// Works on whole raw values in the destination's format; storePixel later cuts off any bits beyond
// its width.
uint32_t apply(Rop rop, uint32_t d, uint32_t s) {
  switch (rop) {
    case Rop::Copy: return combine<Rop::Copy>(d, s);
    case Rop::And: return combine<Rop::And>(d, s);
    case Rop::Paint: return combine<Rop::Paint>(d, s);
    case Rop::NotCopy: break;
  }
  return combine<Rop::NotCopy>(d, s);
}

}  // namespace

// Returns false, with the destination untouched, when the source copy cannot be allocated. The
// rectangle must already be clipped to both bitmaps.
bool blitReference(const BlitJob& job) {
  std::vector<uint32_t> source;
  try {
    // Widened before multiplying, so that a large rectangle does not overflow int.
    source.resize(static_cast<size_t>(job.width) * static_cast<size_t>(job.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t k = 0;
  for (int j = 0; j < job.height; ++j) {
    // Reading everything before the first write lets source and destination overlap in one bitmap
    // without regard to direction. Pixel (i, j) lands at j * width + i: in a copy 3 wide, (1, 2)
    // is element 7.
    for (int i = 0; i < job.width; ++i) source[k++] = readPixel(*job.src, job.sx + i, job.sy + j);
  }
  k = 0;
  for (int j = 0; j < job.height; ++j) {
    for (int i = 0; i < job.width; ++i) {
      // This loop must walk in the same order as the one that filled the buffer, as k alone pairs
      // the pixels. Two 8-bit bitmaps go through ctx.indexMap here even if job.sameTable is set.
      const uint32_t v = convert(source[k++], job.src->format, job.dst->format, job.ctx);
      const int x = job.dx + i, y = job.dy + j;
      // The destination is read for every operation, Copy included, so that all four take one
      // path.
      writePixel(*job.dst, x, y, apply(job.rop, readPixel(*job.dst, x, y), v));
    }
  }
  return true;
}

}  // namespace kv
