// The fast paths of BitBlt: one routine for each (raster operation, source
// format, destination format), chosen once per copy from a table, running
// a plain row loop over the clipped rectangle.
#include <string.h>

#include <array>

#include "raster/blit_job.h"
#include "raster/pixel_access.h"
#include "raster/pixel_convert.h"
#include "raster/pixel_rules.h"
#include "raster/vector_rows.h"

// A row body, inlined into the routine that runs it over the rectangle.
#define KV_ROW [[gnu::always_inline]] inline

namespace kv {

namespace {

template <PixelFormat F>
constexpr size_t kBytes = F == PixelFormat::Index8   ? 1
                          : F == PixelFormat::Rgb555 ? 2
                          : F == PixelFormat::Bgr24  ? 3
                                                     : 4;

// The raster operation over the bytes of two rows that do not overlap. The
// operations are bitwise, so bytes serve every format but monochrome.
template <Rop R>
KV_ROW void combineBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t len) {
  for (size_t i = 0; i < len; ++i) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
}

// The same over a fixed number of bytes (a few pixels).
template <Rop R, size_t N>
KV_ROW void combineFixed(uint8_t* __restrict d, const uint8_t* __restrict s) {
  if constexpr (R == Rop::Copy) {
    memcpy(d, s, N);
  } else {
    for (size_t i = 0; i < N; ++i) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
  }
}

// The same over the few bytes at the end of a row, one at a time.
template <Rop R>
KV_ROW void combineFew(uint8_t* __restrict d, const uint8_t* __restrict s, size_t len) {
  for (size_t i = 0; i < len; ++i) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
}

// Runs `row` over the rows of the job. Within one bitmap, a copy downwards
// walks the rows from the bottom.
template <class Row>
KV_ROW void eachRow(const BlitJob& job, Row row) {
  const bool upwards = job.src->row0 == job.dst->row0 && job.dy > job.sy;
  const uint8_t* src = job.src->row(job.sy);
  uint8_t* dst = job.dst->row(job.dy);
  const ptrdiff_t srcPitch = job.src->pitch, dstPitch = job.dst->pitch;
  for (int k = 0; k < job.height; ++k) {
    const ptrdiff_t j = upwards ? job.height - 1 - k : k;
    row(src + srcPitch * j, dst + dstPitch * j);
  }
}

// Runs `row` over the rows of a job between two bitmaps, top to bottom.
template <class Row>
KV_ROW void eachRowApart(const BlitJob& job, Row row) {
  const uint8_t* src = job.src->row(job.sy);
  uint8_t* dst = job.dst->row(job.dy);
  const ptrdiff_t srcPitch = job.src->pitch, dstPitch = job.dst->pitch;
  for (int k = 0;;) {
    row(src, dst);
    if (++k == job.height) return;
    src += srcPitch;
    dst += dstPitch;
  }
}

// Same format, not monochrome. Between two bitmaps BitBlt hands the copy
// to the span routines unless the vector instructions are off, which
// leaves plain loops; within one bitmap the direction follows the offset.
template <Rop R, PixelFormat F>
void sameFormatRect(const BlitJob& job) {
  constexpr size_t B = kBytes<F>;
  const size_t sx = static_cast<size_t>(job.sx) * B, dx = static_cast<size_t>(job.dx) * B;
  const size_t len = static_cast<size_t>(job.width) * B;
  if (job.src->row0 != job.dst->row0) {
    eachRowApart(job, [&](const uint8_t* s, uint8_t* d) {
      if constexpr (R == Rop::Copy) {
        memcpy(d + dx, s + sx, len);
      } else {
        combineBytes<R>(d + dx, s + sx, len);
      }
    });
    return;
  }
  const bool backward = job.ctx.backward;
  eachRow(job, [&](const uint8_t* src, uint8_t* dst) {
    const uint8_t* s = src + sx;
    uint8_t* d = dst + dx;
    if constexpr (R == Rop::Copy) {
      memmove(d, s, len);
    } else if (backward) {
      for (size_t i = len; i-- > 0;) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
    } else {
      for (size_t i = 0; i < len; ++i) d[i] = static_cast<uint8_t>(combine<R>(d[i], s[i]));
    }
  });
}

// A colour format onto another, pixel by pixel. The two rows always belong
// to different bitmaps, since one bitmap has one format (and one colour
// table). The context is a copy of the job's, which the stores into the
// row cannot be taken to change.
template <Rop R, PixelFormat S, PixelFormat D>
void convertRect(const BlitJob& job) {
  const RowContext c = job.ctx;
  const int sx = job.sx, dx = job.dx, n = job.width;
  eachRowApart(job, [&](const uint8_t* __restrict src, uint8_t* __restrict dst) {
    for (int i = 0; i < n; ++i) {
      const uint32_t v = convertPixel<S, D>(loadPixel<S>(src, sx + i), c);
      storePixel<D>(dst, dx + i, combine<R>(loadPixel<D>(dst, dx + i), v));
    }
  });
}

// The same with a vector kernel for the first pixels of each row; without
// one (no vectors, or no kernel for this processor) as above.
template <Rop R, PixelFormat S, PixelFormat D>
void convertRect(const BlitJob& job, VectorRow vector) {
  if (!vector) return convertRect<R, S, D>(job);
  const RowContext c = job.ctx;
  const int sx = job.sx, dx = job.dx, n = job.width;
  eachRowApart(job, [&](const uint8_t* __restrict src, uint8_t* __restrict dst) {
    const int done = vector(src + kBytes<S> * static_cast<size_t>(sx), dst + kBytes<D> * static_cast<size_t>(dx), n);
    for (int i = done; i < n; ++i) {
      const uint32_t v = convertPixel<S, D>(loadPixel<S>(src, sx + i), c);
      storePixel<D>(dst, dx + i, combine<R>(loadPixel<D>(dst, dx + i), v));
    }
  });
}

template <Rop R>
KV_ROW void packRow(const uint8_t* __restrict s, uint8_t* __restrict d, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4, s += 16, d += 12) {
    uint32_t p[4], w[3];
    memcpy(p, s, 16);
    w[0] = (p[0] & 0xFFFFFFu) | p[1] << 24;
    w[1] = ((p[1] >> 8) & 0xFFFFu) | p[2] << 16;
    w[2] = ((p[2] >> 16) & 0xFFu) | p[3] << 8;
    uint8_t packed[12];
    memcpy(packed, w, 12);
    combineFixed<R, 12>(d, packed);
  }
  // A 32-bit pixel starts with its three bytes of colour.
  for (; i < n; ++i, s += 4, d += 3) combineFixed<R, 3>(d, s);
}

template <Rop R>
KV_ROW void unpackRow(const uint8_t* __restrict s, uint8_t* __restrict d, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4, s += 12, d += 16) {
    uint32_t w[3], p[4];
    memcpy(w, s, 12);
    p[0] = w[0] & 0xFFFFFFu;
    p[1] = ((w[0] >> 24) | (w[1] << 8)) & 0xFFFFFFu;
    p[2] = ((w[1] >> 16) | (w[2] << 16)) & 0xFFFFFFu;
    p[3] = w[2] >> 8;
    uint8_t spread[16];
    memcpy(spread, p, 16);
    combineFixed<R, 16>(d, spread);
  }
  for (; i < n; ++i, s += 3, d += 4) {
    const uint8_t pixel[4] = {s[0], s[1], s[2], 0};
    combineFixed<R, 4>(d, pixel);
  }
}

// 32 bits onto 24 (the fourth byte dropped) and 24 onto 32 (the fourth byte
// 0, then the raster operation on all four), by words, or by the vector
// kernels first where the processor has them.
template <Rop R>
void packRect(const BlitJob& job) {
  const VectorRow vector = vectorPackRow(R, job.vectors);
  const size_t sx = static_cast<size_t>(job.sx) * 4, dx = static_cast<size_t>(job.dx) * 3;
  const int n = job.width;
  eachRowApart(job, [&](const uint8_t* s, uint8_t* d) {
    const int done = vector ? vector(s + sx, d + dx, n) : 0;
    packRow<R>(s + sx + 4 * static_cast<size_t>(done), d + dx + 3 * static_cast<size_t>(done), n - done);
  });
}

template <Rop R>
void unpackRect(const BlitJob& job) {
  const VectorRow vector = vectorUnpackRow(R, job.vectors);
  const size_t sx = static_cast<size_t>(job.sx) * 3, dx = static_cast<size_t>(job.dx) * 4;
  const int n = job.width;
  eachRowApart(job, [&](const uint8_t* s, uint8_t* d) {
    const int done = vector ? vector(s + sx, d + dx, n) : 0;
    unpackRow<R>(s + sx + 3 * static_cast<size_t>(done), d + dx + 4 * static_cast<size_t>(done), n - done);
  });
}

// Every monochrome byte as its eight pixels in format D, for one pair of
// text and background colours (remade when they change).
template <PixelFormat D>
struct MonoSpread {
  bool made = false;
  uint32_t zero = 0, one = 0;
  uint8_t pixels[256][8 * kBytes<D>];
};

template <PixelFormat D>
const MonoSpread<D>& monoSpread(uint32_t zero, uint32_t one) {
  static MonoSpread<D> t;
  if (!t.made || t.zero != zero || t.one != one) {
    for (int b = 0; b < 256; ++b)
      for (int j = 0; j < 8; ++j) storePixel<D>(t.pixels[b], j, (b >> (7 - j)) & 1 ? one : zero);
    t.made = true;
    t.zero = zero;
    t.one = one;
  }
  return t;
}

// Monochrome onto colour: eight pixels at a time from the spread table,
// the source bits realigned to start at sx.
template <Rop R, PixelFormat D>
void monoToColorRect(const BlitJob& job) {
  constexpr size_t B = kBytes<D>;
  const MonoSpread<D>& t = monoSpread<D>(job.ctx.monoZero, job.ctx.monoOne);
  const int n = job.width, first = job.sx >> 3, last = (job.sx + n - 1) >> 3, shift = job.sx & 7;
  const size_t dx = static_cast<size_t>(job.dx) * B;
  eachRowApart(job, [&](const uint8_t* src, uint8_t* dst) {
    uint8_t* d = dst + dx;
    int i = 0, k = first;
    // A whole group that does not start on a byte also covers byte k + 1.
    for (; i + 8 <= n; i += 8, ++k, d += 8 * B) {
      const uint32_t bits = shift ? static_cast<uint8_t>(src[k] << shift | src[k + 1] >> (8 - shift)) : src[k];
      combineFixed<R, 8 * B>(d, t.pixels[bits]);
    }
    if (i < n) {
      const uint32_t next = shift && k < last ? src[k + 1] >> (8 - shift) : 0u;
      combineFew<R>(d, t.pixels[static_cast<uint8_t>(src[k] << shift | next)], static_cast<size_t>(n - i) * B);
    }
  });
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
void toMonoRect(const BlitJob& job) {
  const RowContext c = job.ctx;
  const int sx = job.sx, dx = job.dx, n = job.width;
  const int shift = dx & 7;
  const int bytes = (shift + n + 7) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFFu >> shift);
  const uint8_t lastMask = static_cast<uint8_t>(0xFFu << (7 - ((shift + n - 1) & 7)));
  eachRow(job, [&](const uint8_t* src, uint8_t* dst) {
    uint8_t* t = c.scratch;
    gatherBits<S>(src, sx, shift, n, t, c);
    uint8_t* d = dst + (dx >> 3);
    for (int j = 0; j < bytes; ++j) {
      uint8_t m = 0xFF;
      if (j == 0) m &= firstMask;
      if (j == bytes - 1) m &= lastMask;
      const uint8_t v = static_cast<uint8_t>(combine<R>(d[j], t[j]));
      d[j] = static_cast<uint8_t>((d[j] & ~m) | (v & m));
    }
  });
}

using RectFn = void (*)(const BlitJob& job);

template <Rop R, PixelFormat S, PixelFormat D>
void rect(const BlitJob& job) {
  if constexpr (D == PixelFormat::Mono) {
    toMonoRect<R, S>(job);
  } else if constexpr (S == PixelFormat::Mono) {
    monoToColorRect<R, D>(job);
  } else if constexpr (S == D) {
    sameFormatRect<R, D>(job);
  } else if constexpr (S == PixelFormat::Bgrx32 && D == PixelFormat::Bgr24) {
    packRect<R>(job);
  } else if constexpr (S == PixelFormat::Bgr24 && D == PixelFormat::Bgrx32) {
    unpackRect<R>(job);
  } else if constexpr (S == PixelFormat::Rgb555 && D == PixelFormat::Bgrx32) {
    convertRect<R, S, D>(job, vectorExpandRow(R, job.vectors));
  } else if constexpr (S == PixelFormat::Index8 && D == PixelFormat::Bgrx32) {
    convertRect<R, S, D>(job, job.src->cubeColors ? vectorCubeRow(R, job.vectors) : nullptr);
  } else {
    convertRect<R, S, D>(job);
  }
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

// 8 bits onto 8 bits through different colour tables.
constexpr std::array<RectFn, kRops> kIndexMapRects = {
    &convertRect<Rop::Copy, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRect<Rop::And, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRect<Rop::Paint, PixelFormat::Index8, PixelFormat::Index8>,
    &convertRect<Rop::NotCopy, PixelFormat::Index8, PixelFormat::Index8>};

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
