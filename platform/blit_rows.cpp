// The row routines of BitBlt, one for each (raster operation, source
// format, destination format), chosen once per copy from a table.
#include <string.h>

#include <array>

#include "platform/blit.h"
#include "platform/pixel_access.h"
#include "platform/pixel_convert.h"

namespace kv {

namespace {

using RowFn = void (*)(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c);

// Same format, not monochrome: the raster operations are bitwise, so they
// run over the bytes of the row.
template <Rop R>
void sameFormatRow(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c) {
  const size_t bpp = static_cast<size_t>(c.bytesPerPixel);
  const uint8_t* s = src + static_cast<size_t>(sx) * bpp;
  uint8_t* d = dst + static_cast<size_t>(dx) * bpp;
  const size_t len = static_cast<size_t>(n) * bpp;
  if constexpr (R == Rop::Copy) {
    memmove(d, s, len);
  } else if (c.backward) {
    for (size_t i = len; i-- > 0;) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
  } else {
    for (size_t i = 0; i < len; ++i) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
  }
}

// Any format onto a colour format.
template <Rop R, PixelFormat S, PixelFormat D>
void convertRow(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = convertPixel<S, D>(loadPixel<S>(src, sx + i), c);
    storePixel<D>(dst, dx + i, combine<R>(loadPixel<D>(dst, dx + i), v));
  }
}

// Onto monochrome: the row's bits are first gathered into c.scratch, with
// bit (dx & 7) of its first byte standing for the first pixel, and then
// merged into the destination bytes. Gathering first makes a copy within
// one row of one bitmap safe in either direction.
template <PixelFormat S>
void gatherBits(const uint8_t* src, int sx, int shift, int n, uint8_t* t, const RowContext& c) {
  const int bytes = (shift + n + 7) >> 3;
  if constexpr (S == PixelFormat::Mono) {
    const int first = sx >> 3, last = (sx + n - 1) >> 3;
    auto at = [&](int k) -> uint32_t { return k >= first && k <= last ? src[k] : 0u; };
    for (int j = 0; j < bytes; ++j) {
      const int q = sx - shift + 8 * j;  // source bit shown by the top bit of t[j]
      const int k = q >> 3, r = q & 7;
      const uint32_t hi = at(k) << r;
      t[j] = static_cast<uint8_t>(r ? hi | (at(k + 1) >> (8 - r)) : hi);
    }
  } else {
    memset(t, 0, static_cast<size_t>(bytes));
    for (int i = 0; i < n; ++i) {
      const int p = shift + i;
      const uint32_t bit = convertPixel<S, PixelFormat::Mono>(loadPixel<S>(src, sx + i), c);
      t[p >> 3] = static_cast<uint8_t>(t[p >> 3] | (bit << (7 - (p & 7))));
    }
  }
}

template <Rop R, PixelFormat S>
void toMonoRow(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c) {
  const int shift = dx & 7;
  uint8_t* t = c.scratch;
  gatherBits<S>(src, sx, shift, n, t, c);
  uint8_t* d = dst + (dx >> 3);
  const int bytes = (shift + n + 7) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFFu >> shift);
  const uint8_t lastMask = static_cast<uint8_t>(0xFFu << (7 - ((shift + n - 1) & 7)));
  for (int j = 0; j < bytes; ++j) {
    uint8_t m = 0xFF;
    if (j == 0) m &= firstMask;
    if (j == bytes - 1) m &= lastMask;
    const uint8_t v = static_cast<uint8_t>(combine<R>(d[j], t[j]));
    d[j] = static_cast<uint8_t>((d[j] & ~m) | (v & m));
  }
}

template <Rop R, PixelFormat S, PixelFormat D>
constexpr RowFn pick() {
  if constexpr (D == PixelFormat::Mono) {
    return &toMonoRow<R, S>;
  } else if constexpr (S == D) {
    return &sameFormatRow<R>;
  } else {
    return &convertRow<R, S, D>;
  }
}

template <Rop R, PixelFormat S>
constexpr std::array<RowFn, kPixelFormats> rowsFrom() {
  return {pick<R, S, PixelFormat::Mono>(), pick<R, S, PixelFormat::Index8>(), pick<R, S, PixelFormat::Rgb555>(),
          pick<R, S, PixelFormat::Bgr24>(), pick<R, S, PixelFormat::Bgrx32>()};
}

template <Rop R>
constexpr std::array<std::array<RowFn, kPixelFormats>, kPixelFormats> rowsFor() {
  return {rowsFrom<R, PixelFormat::Mono>(), rowsFrom<R, PixelFormat::Index8>(), rowsFrom<R, PixelFormat::Rgb555>(),
          rowsFrom<R, PixelFormat::Bgr24>(), rowsFrom<R, PixelFormat::Bgrx32>()};
}

constexpr std::array<std::array<std::array<RowFn, kPixelFormats>, kPixelFormats>, kRops> kRows = {
    rowsFor<Rop::Copy>(), rowsFor<Rop::And>(), rowsFor<Rop::Paint>(), rowsFor<Rop::NotCopy>()};

// 8 bits onto 8 bits through different colour tables.
constexpr std::array<RowFn, kRops> kIndexMapRows = {
    &convertRow<Rop::Copy, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRow<Rop::And, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRow<Rop::Paint, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRow<Rop::NotCopy, PixelFormat::Index8, PixelFormat::Index8>};

}  // namespace

void blitRows(const BlitJob& job) {
  const int r = static_cast<int>(job.rop);
  const bool mapped = job.src->format == PixelFormat::Index8 && job.dst->format == PixelFormat::Index8 &&
                      !job.sameTable;
  const RowFn row =
      mapped ? kIndexMapRows[r] : kRows[r][static_cast<int>(job.src->format)][static_cast<int>(job.dst->format)];
  // Within one bitmap, a copy downwards walks the rows from the bottom.
  const bool upwards = job.src == job.dst && job.dy > job.sy;
  for (int k = 0; k < job.height; ++k) {
    const int j = upwards ? job.height - 1 - k : k;
    row(job.src->row(job.sy + j), job.sx, job.dst->row(job.dy + j), job.dx, job.width, job.ctx);
  }
}

}  // namespace kv
