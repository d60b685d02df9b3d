// The fast paths of BitBlt: one routine for each (raster operation, source
// format, destination format), chosen once per copy from a table, running
// a plain row loop over the clipped rectangle.
#include <string.h>

#include <array>

#include "platform/blit.h"
#include "platform/pixel_access.h"
#include "platform/pixel_convert.h"

// A row body, inlined into the routine that runs it over the rectangle.
#define KV_ROW [[gnu::always_inline]] inline

namespace kv {

namespace {

// Same format, not monochrome: the raster operations are bitwise, so they
// run over the bytes of the row.
template <Rop R>
KV_ROW void sameFormatRow(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c) {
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

// A colour format onto another. The two rows always belong to different
// bitmaps, since one bitmap has one format (and one colour table).
template <Rop R, PixelFormat S, PixelFormat D>
KV_ROW void convertRow(const uint8_t* __restrict src, int sx, uint8_t* __restrict dst, int dx, int n,
                       const RowContext& c) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = convertPixel<S, D>(loadPixel<S>(src, sx + i), c);
    storePixel<D>(dst, dx + i, combine<R>(loadPixel<D>(dst, dx + i), v));
  }
}

// The eight pixels of a monochrome byte as eight bytes of 0 or 1, leftmost first.
constexpr std::array<std::array<uint8_t, 8>, 256> kSpreadBits = [] {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int j = 0; j < 8; ++j) t[b][j] = static_cast<uint8_t>((b >> (7 - j)) & 1);
  return t;
}();

// Monochrome onto colour. The bits of a band of rows are first spread to
// one byte a pixel, then each row is combined by a loop without branches
// that vectorises. Spreading the whole band before reading it back keeps
// the wide loads clear of the narrow stores that made them.
template <Rop R, PixelFormat D>
void monoToColorRect(const BlitJob& job) {
  constexpr int kBand = 4096;
  uint8_t spread[kBand];
  const uint32_t zero = job.ctx.monoZero, flip = job.ctx.monoZero ^ job.ctx.monoOne;
  const int span = job.width < kBand - 16 ? job.width : kBand - 16;  // pixels of a row piece
  const int pitch = span + 16;                                       // room for the bits before and after the piece
  const int bandRows = kBand / pitch;
  for (int x0 = 0; x0 < job.width; x0 += span) {
    const int n = job.width - x0 < span ? job.width - x0 : span;
    const int sx = job.sx + x0, dx = job.dx + x0;
    const int first = sx >> 3, last = (sx + n - 1) >> 3;
    for (int y0 = 0; y0 < job.height; y0 += bandRows) {
      const int rows = job.height - y0 < bandRows ? job.height - y0 : bandRows;
      for (int k = 0; k < rows; ++k) {
        const uint8_t* src = job.src->row(job.sy + y0 + k);
        uint8_t* out = spread + k * pitch;
        for (int b = first; b <= last; ++b) memcpy(out + 8 * (b - first), kSpreadBits[src[b]].data(), 8);
      }
      for (int k = 0; k < rows; ++k) {
        const uint8_t* __restrict bits = spread + k * pitch + (sx & 7);
        uint8_t* __restrict dst = job.dst->row(job.dy + y0 + k);
        for (int i = 0; i < n; ++i) {
          const uint32_t v = zero ^ (flip & (0u - bits[i]));
          storePixel<D>(dst, dx + i, combine<R>(loadPixel<D>(dst, dx + i), v));
        }
      }
    }
  }
}

// Onto monochrome: the row's bits are first gathered into c.scratch, with
// bit (dx & 7) of its first byte standing for the first pixel, and then
// merged into the destination bytes. Gathering first makes a copy within
// one row of one bitmap safe in either direction.
template <PixelFormat S>
KV_ROW void gatherBits(const uint8_t* src, int sx, int shift, int n, uint8_t* t, const RowContext& c) {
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
KV_ROW void toMonoRow(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, const RowContext& c) {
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

// Runs `row` over the rows of the job. Within one bitmap, a copy downwards
// walks the rows from the bottom.
template <class Row>
KV_ROW void eachRow(const BlitJob& job, Row row) {
  const bool upwards = job.src == job.dst && job.dy > job.sy;
  for (int k = 0; k < job.height; ++k) {
    const int j = upwards ? job.height - 1 - k : k;
    row(job.src->row(job.sy + j), job.dst->row(job.dy + j));
  }
}

using RectFn = void (*)(const BlitJob& job);

template <Rop R, PixelFormat S, PixelFormat D>
void rect(const BlitJob& job) {
  const RowContext& c = job.ctx;
  const int sx = job.sx, dx = job.dx, n = job.width;
  if constexpr (D == PixelFormat::Mono) {
    eachRow(job, [&](const uint8_t* s, uint8_t* d) { toMonoRow<R, S>(s, sx, d, dx, n, c); });
  } else if constexpr (S == PixelFormat::Mono) {
    monoToColorRect<R, D>(job);
  } else if constexpr (S == D) {
    eachRow(job, [&](const uint8_t* s, uint8_t* d) { sameFormatRow<R>(s, sx, d, dx, n, c); });
  } else {
    eachRow(job, [&](const uint8_t* s, uint8_t* d) { convertRow<R, S, D>(s, sx, d, dx, n, c); });
  }
}

// 8 bits onto 8 bits through different colour tables.
template <Rop R>
void indexMapRect(const BlitJob& job) {
  const RowContext& c = job.ctx;
  const int sx = job.sx, dx = job.dx, n = job.width;
  eachRow(job, [&](const uint8_t* s, uint8_t* d) {
    convertRow<R, PixelFormat::Index8, PixelFormat::Index8>(s, sx, d, dx, n, c);
  });
}

template <Rop R, PixelFormat S>
constexpr std::array<RectFn, kPixelFormats> rectsFrom() {
  return {&rect<R, S, PixelFormat::Mono>, &rect<R, S, PixelFormat::Index8>, &rect<R, S, PixelFormat::Rgb555>,
          &rect<R, S, PixelFormat::Bgr24>, &rect<R, S, PixelFormat::Bgrx32>};
}

template <Rop R>
constexpr std::array<std::array<RectFn, kPixelFormats>, kPixelFormats> rectsFor() {
  return {rectsFrom<R, PixelFormat::Mono>(), rectsFrom<R, PixelFormat::Index8>(), rectsFrom<R, PixelFormat::Rgb555>(),
          rectsFrom<R, PixelFormat::Bgr24>(), rectsFrom<R, PixelFormat::Bgrx32>()};
}

constexpr std::array<std::array<std::array<RectFn, kPixelFormats>, kPixelFormats>, kRops> kRects = {
    rectsFor<Rop::Copy>(), rectsFor<Rop::And>(), rectsFor<Rop::Paint>(), rectsFor<Rop::NotCopy>()};

constexpr std::array<RectFn, kRops> kIndexMapRects = {&indexMapRect<Rop::Copy>, &indexMapRect<Rop::And>,
                                                      &indexMapRect<Rop::Paint>, &indexMapRect<Rop::NotCopy>};

}  // namespace

void blitRows(const BlitJob& job) {
  const int r = static_cast<int>(job.rop);
  const bool mapped =
      job.src->format == PixelFormat::Index8 && job.dst->format == PixelFormat::Index8 && !job.sameTable;
  const RectFn run =
      mapped ? kIndexMapRects[r] : kRects[r][static_cast<int>(job.src->format)][static_cast<int>(job.dst->format)];
  run(job);
}

}  // namespace kv
