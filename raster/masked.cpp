#include "raster/masked.h"

#include <string.h>

#include <array>

#include "raster/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_HAVE_AVX2_MASKS 1
#define KV_AVX2 __attribute__((target("avx2")))
#endif

namespace kv {

namespace {

template <int B, bool KeepOnes, bool ToWhite>
void maskedPlain(const MaskedRows& j) {
  uint8_t* d = j.dst;
  const uint8_t* s = j.src;
  const uint8_t* m = j.mask;
  for (int y = 0; y < j.rows; ++y, d += j.dstPitch, s += j.srcPitch, m += j.maskPitch) {
    for (int x = 0; x < j.width; ++x) {
      const int b = j.maskBit + x;
      const bool one = (m[b >> 3] >> (7 - (b & 7))) & 1u;
      if (one != KeepOnes) {
        memcpy(d + x * B, s + x * B, B);
      } else if constexpr (ToWhite) {
        d[x * B + B - 1] &= B == 2 ? 0x7F : 0x00;  // little-endian: the pixel's high byte
      }
    }
  }
}

template <template <int, bool, bool> class K>
constexpr MaskedTable kernelsOf() {
  return {{{{&K<1, false, false>::run, &K<1, true, false>::run},
            {&K<2, false, false>::run, &K<2, true, false>::run},
            {&K<3, false, false>::run, &K<3, true, false>::run},
            {&K<4, false, false>::run, &K<4, true, false>::run}}},
          {{{{&K<2, false, true>::run, &K<2, true, true>::run}}, {{&K<4, false, true>::run, &K<4, true, true>::run}}}}};
}

template <int B, bool KeepOnes, bool ToWhite>
struct Plain {
  static void run(const MaskedRows& j) { maskedPlain<B, KeepOnes, ToWhite>(j); }
};

#ifdef KV_HAVE_AVX2_MASKS

// For the 32-byte piece c of a group of 32 pixels of B bytes whose mask
// bits start at bit `shift` of the group's first mask byte: the byte of the
// group's mask bytes (in memory order) and the bit in it that each byte of
// the piece belongs to.
struct Piece {
  alignas(32) uint8_t byteOf[32];
  alignas(32) uint8_t bitOf[32];
};

template <int B>
constexpr std::array<std::array<Piece, B>, 8> piecesOf() {
  std::array<std::array<Piece, B>, 8> pieces{};
  for (int shift = 0; shift < 8; ++shift) {
    for (int c = 0; c < B; ++c) {
      for (int k = 0; k < 32; ++k) {
        const int bit = shift + (32 * c + k) / B;
        pieces[size_t(shift)][size_t(c)].byteOf[k] = static_cast<uint8_t>(bit >> 3);
        pieces[size_t(shift)][size_t(c)].bitOf[k] = static_cast<uint8_t>(0x80 >> (bit & 7));
      }
    }
  }
  return pieces;
}

template <int B>
constexpr std::array<std::array<Piece, B>, 8> kPieces = piecesOf<B>();

// 32 zero bytes, then 32 of 0xFF.
constexpr std::array<uint8_t, 64> pastOf() {
  std::array<uint8_t, 64> bytes{};
  for (size_t i = 32; i < 64; ++i) bytes[i] = 0xFF;
  return bytes;
}
alignas(64) constexpr std::array<uint8_t, 64> kPast = pastOf();

// 0xFF in the bytes from the n-th on.
KV_AVX2 inline __m256i pastBytes(int n) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPast.data() + 32 - n));
}

// The last n < 32 bytes of a group: 0xFF in `keep` where the destination
// stays, and of what stays the bits in `kept`.
KV_AVX2 inline void blendRest(uint8_t* d, const uint8_t* s, int n, __m256i keepMask, __m256i keptBits) {
  alignas(32) uint8_t keep[32];
  alignas(32) uint8_t kept[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(keep), keepMask);
  _mm256_store_si256(reinterpret_cast<__m256i*>(kept), keptBits);
  int i = 0;
  if (n & 16) {
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
    const __m128i dv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kept)));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_blendv_epi8(sv, dv, k));
    i = 16;
  }
  auto blend = [&](auto word) {
    using T = decltype(word);
    T dv, sv, k, b;
    memcpy(&dv, d + i, sizeof(T));
    memcpy(&sv, s + i, sizeof(T));
    memcpy(&k, keep + i, sizeof(T));
    memcpy(&b, kept + i, sizeof(T));
    const T v = static_cast<T>((dv & b & k) | (sv & static_cast<T>(~k)));
    memcpy(d + i, &v, sizeof(T));
    i += static_cast<int>(sizeof(T));
  };
  if (n & 8) blend(uint64_t{});
  if (n & 4) blend(uint32_t{});
  if (n & 2) blend(uint16_t{});
  if (n & 1) blend(uint8_t{});
}

// How a row's mask bytes are read, chosen once for all the rows of a copy
// by `left`, the bytes from the first to the end of the row: 8 at once; 4
// and the fifth; 4; the 4 that end the row (at least 4 in it); one by one.
enum class Fetch { Eight, FourAndOne, Four, LastFour, Bytes };

inline Fetch fetchFor(int left, int stride) {
  if (left >= 8) return Fetch::Eight;
  if (left > 4) return Fetch::FourAndOne;
  if (left == 4) return Fetch::Four;
  return stride >= 4 ? Fetch::LastFour : Fetch::Bytes;
}

// How many rows from the first have `reach` bytes from `first`, one pitch
// apart, ending within `end`, at most `rows`; none when the first row's
// piece leaves the bitmap, where its rows go down in memory.
[[gnu::always_inline]] inline int rowsWithin(const uint8_t* first, ptrdiff_t pitch, ptrdiff_t reach, const uint8_t* end,
                                             int rows) {
  const ptrdiff_t room = (end - first) - reach;
  if (room < 0) return 0;
  while (rows > 0 && (rows - 1) * pitch > room) --rows;
  return rows;
}

// How many rows from the first can be blended whole, `reach` bytes from the
// start of each row in both bitmaps: all unless a shorter last piece
// (`rest`) would take the reach past the end of a bitmap.
[[gnu::always_inline]] inline int rowsBlendedWhole(const MaskedRows& j, ptrdiff_t reach, bool rest) {
  const ptrdiff_t last = static_cast<ptrdiff_t>(j.rows - 1);
  const uint8_t* dHigh = j.dstPitch > 0 ? j.dst + last * j.dstPitch : j.dst;
  const uint8_t* sHigh = j.srcPitch > 0 ? j.src + last * j.srcPitch : j.src;
  int whole = j.rows;
  if (rest && (dHigh + reach > j.dstEnd || sHigh + reach > j.srcEnd)) {
    whole = rowsWithin(j.dst, j.dstPitch, reach, j.dstEnd, whole);
    whole = rowsWithin(j.src, j.srcPitch, reach, j.srcEnd, whole);
  }
  return whole;
}

template <int B, bool KeepOnes, bool ToWhite>
struct Avx2 {
  // The bits of a pixel that stays: with ToWhite those of white, at 2 bytes
  // all but bit 15, at 4 all but the fourth byte.
  KV_AVX2 static inline __m256i keptBits() {
    return !ToWhite ? _mm256_set1_epi8(-1) : B == 2 ? _mm256_set1_epi16(0x7FFF) : _mm256_set1_epi32(0x00FFFFFF);
  }

  // The mask bytes of a group, from its first on, in every lane (the
  // group's bits lie in the first four, or in five when they start inside a
  // byte).
  template <Fetch F>
  KV_AVX2 static inline __m256i maskBytes(const uint8_t* m, int left) {
    uint32_t w = 0;
    if constexpr (F == Fetch::Eight) {
      uint64_t q;
      memcpy(&q, m, 8);
      return _mm256_set1_epi64x(static_cast<long long>(q));
    } else if constexpr (F == Fetch::FourAndOne) {
      memcpy(&w, m, 4);
      return _mm256_set1_epi64x(static_cast<long long>(w | uint64_t{m[4]} << 32));
    } else if constexpr (F == Fetch::Four) {
      memcpy(&w, m, 4);
    } else if constexpr (F == Fetch::LastFour) {
      memcpy(&w, m + left - 4, 4);
      w >>= 8 * (4 - left);
    } else {
      for (int k = 0; k < left; ++k) w |= uint32_t{m[k]} << (8 * k);
    }
    return _mm256_set1_epi32(static_cast<int>(w));
  }

  KV_AVX2 static inline __m256i keepOf(__m256i bytes, __m256i byteOf, __m256i bitOf) {
    const __m256i ones = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, byteOf), bitOf), bitOf);
    return KeepOnes ? ones : _mm256_xor_si256(ones, _mm256_set1_epi8(-1));
  }

  // `kept`: the bits that stay where the destination does, as keptBits
  // gives them but all of them in the bytes past a group's last pixel.
  KV_AVX2 static inline void blend(uint8_t* dp, const uint8_t* sp, __m256i keep, __m256i kept) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
    if constexpr (ToWhite) dv = _mm256_and_si256(dv, kept);
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(sv, dv, keep));
  }

  // One group of up to 32 pixels, n bytes: the whole pieces, then a last
  // one shorter than 32 bytes, blended whole (the bytes past it kept as
  // they are) where 32 bytes from it lie in both bitmaps.
  KV_AVX2 static inline void group(uint8_t* d, const uint8_t* s, __m256i bytes, int n, const __m256i* byteOf,
                                   const __m256i* bitOf, const uint8_t* dstEnd, const uint8_t* srcEnd) {
    const int full = n >> 5, rest = n & 31;
    const __m256i kept = keptBits();
    for (int c = 0; c < full; ++c) blend(d + 32 * c, s + 32 * c, keepOf(bytes, byteOf[c], bitOf[c]), kept);
    if (!rest) return;
    uint8_t* dp = d + 32 * full;
    const uint8_t* sp = s + 32 * full;
    const __m256i keep = keepOf(bytes, byteOf[full], bitOf[full]);
    if (dp + 32 > dstEnd || sp + 32 > srcEnd) {
      blendRest(dp, sp, rest, keep, kept);
    } else {
      const __m256i past = pastBytes(rest);
      blend(dp, sp, _mm256_or_si256(keep, past), _mm256_or_si256(kept, past));
    }
  }

  // `rows` rows from the first, of Full whole pieces and, with Rest, a
  // shorter last one blended whole (the bytes past it kept as they are):
  // the pieces known here, so that the loop keeps its constants in
  // registers and runs no loop or test of its own within a row.
  template <Fetch F, int Full, bool Rest>
  KV_AVX2 static void wholeRows(const MaskedRows& j, int rows, const __m256i* byteOf, const __m256i* bitOf) {
    constexpr int P = Full + (Rest ? 1 : 0);
    __m256i byteK[P], bitK[P];
    for (int c = 0; c < P; ++c) {
      byteK[c] = byteOf[c];
      bitK[c] = bitOf[c];
    }
    const __m256i past = pastBytes((j.width * B) & 31);
    const __m256i kept = keptBits(), keptRest = _mm256_or_si256(kept, past);
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask + (j.maskBit >> 3);
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    const int left = j.maskStride - (j.maskBit >> 3);
    if constexpr (F == Fetch::LastFour) {
      // The four bytes that end the row are read as they lie, and the
      // pieces pick the group's bytes from after the ones before it.
      const __m256i before = _mm256_set1_epi8(static_cast<char>(4 - left));
      for (int c = 0; c < P; ++c) byteK[c] = _mm256_add_epi8(byteK[c], before);
      m += left - 4;
    }
    for (int y = rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
      const __m256i bytes = F == Fetch::LastFour ? maskBytes<Fetch::Four>(m, 4) : maskBytes<F>(m, left);
      for (int c = 0; c < Full; ++c) blend(d + 32 * c, s + 32 * c, keepOf(bytes, byteK[c], bitK[c]), kept);
      if constexpr (Rest)
        blend(d + 32 * Full, s + 32 * Full, _mm256_or_si256(keepOf(bytes, byteK[Full], bitK[Full]), past), keptRest);
    }
  }

  // The same for `full` whole pieces, at least Full.
  template <Fetch F, int Full>
  KV_AVX2 static void wholeRowsOf(const MaskedRows& j, int rows, int full, bool rest, const __m256i* byteOf,
                                  const __m256i* bitOf) {
    if (full > Full) {
      if constexpr (Full < B) wholeRowsOf<F, Full + 1>(j, rows, full, rest, byteOf, bitOf);
      return;
    }
    // B whole pieces are a whole group: no rest after them.
    if constexpr (Full < B) {
      if (rest) return wholeRows<F, Full, true>(j, rows, byteOf, bitOf);
    }
    if constexpr (Full > 0) wholeRows<F, Full, false>(j, rows, byteOf, bitOf);
  }

  // Rows of one group each: the pieces a row and the last piece's mask are
  // the same for every row, and so is the way it is blended, but for the
  // rows at the end where 32 bytes from it would leave a bitmap.
  template <Fetch F>
  KV_AVX2 static void shortRows(const MaskedRows& j, const __m256i* byteOf, const __m256i* bitOf) {
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch;
    const int n = j.width * B, full = n >> 5, rest = n & 31;
    const int whole = rowsBlendedWhole(j, 32 * full + 32, rest != 0);
    if (whole > 0) wholeRowsOf<F, 0>(j, whole, full, rest != 0, byteOf, bitOf);
    if (whole == j.rows) return;
    uint8_t* d = j.dst + whole * dstPitch;
    const uint8_t* s = j.src + whole * srcPitch;
    const uint8_t* m = j.mask + (j.maskBit >> 3) + whole * j.maskPitch;
    const int left = j.maskStride - (j.maskBit >> 3);
    for (int y = j.rows - whole; y > 0; --y, d += dstPitch, s += srcPitch, m += j.maskPitch)
      group(d, s, maskBytes<F>(m, left), n, byteOf, bitOf, j.dstEnd, j.srcEnd);
  }

  KV_AVX2 static void run(const MaskedRows& j) {
    // The constants of the first bit's place in its byte: the groups after
    // the first start 32 bits on, in the same place.
    const auto& pieces = kPieces<B>[static_cast<size_t>(j.maskBit & 7)];
    __m256i byteOf[B], bitOf[B];
    for (int c = 0; c < B; ++c) {
      byteOf[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(pieces[size_t(c)].byteOf));
      bitOf[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(pieces[size_t(c)].bitOf));
    }
    const int left = j.maskStride - (j.maskBit >> 3);
    if (j.width <= 32) {
      // A sprite's row, or part of one.
      switch (fetchFor(left, j.maskStride)) {
        case Fetch::Eight: return shortRows<Fetch::Eight>(j, byteOf, bitOf);
        case Fetch::FourAndOne: return shortRows<Fetch::FourAndOne>(j, byteOf, bitOf);
        case Fetch::Four: return shortRows<Fetch::Four>(j, byteOf, bitOf);
        case Fetch::LastFour: return shortRows<Fetch::LastFour>(j, byteOf, bitOf);
        case Fetch::Bytes: return shortRows<Fetch::Bytes>(j, byteOf, bitOf);
      }
    }
    // In locals: the stores through byte pointers would make the compiler
    // read the job again at every row.
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask + (j.maskBit >> 3);
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    const int width = j.width, stride = j.maskStride;
    for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
      for (int x = 0; x < width; x += 32) {
        const int at = left - x / 8;
        const uint8_t* g = m + x / 8;
        __m256i bytes;
        switch (fetchFor(at, stride)) {
          case Fetch::Eight: bytes = maskBytes<Fetch::Eight>(g, at); break;
          case Fetch::FourAndOne: bytes = maskBytes<Fetch::FourAndOne>(g, at); break;
          case Fetch::Four: bytes = maskBytes<Fetch::Four>(g, at); break;
          case Fetch::LastFour: bytes = maskBytes<Fetch::LastFour>(g, at); break;
          default: bytes = maskBytes<Fetch::Bytes>(g, at); break;
        }
        group(d + x * B, s + x * B, bytes, (width - x < 32 ? width - x : 32) * B, byteOf, bitOf, j.dstEnd, j.srcEnd);
      }
    }
  }
};

// The mask bits of a group of up to 32 pixels, the first in bit 31: from
// bit `shift` of m[0] on, `left` bytes from m to the end of the row, read
// as F allows.
template <Fetch F>
inline uint32_t maskWord(const uint8_t* m, int left, int shift) {
  uint32_t w = 0;
  if constexpr (F == Fetch::Eight) {
    uint64_t q;
    memcpy(&q, m, 8);
    return static_cast<uint32_t>((__builtin_bswap64(q) << shift) >> 32);
  } else if constexpr (F == Fetch::FourAndOne || F == Fetch::Four) {
    memcpy(&w, m, 4);
    w = __builtin_bswap32(w);
  } else if constexpr (F == Fetch::LastFour) {
    memcpy(&w, m + left - 4, 4);
    w = __builtin_bswap32(w) << (8 * (4 - left));
  } else {
    for (int k = 0; k < left; ++k) w |= uint32_t{m[k]} << (24 - 8 * k);
  }
  w <<= shift;
  if constexpr (F == Fetch::FourAndOne) w |= uint32_t{m[4]} >> (8 - shift);
  return w;
}

// At 4 bytes a pixel a mask bit chooses a whole 32-bit lane: the bits of a
// group of 32 pixels in one word, shifted so that each lane of 8 pixels
// finds its pixel's bit in its sign bit, which a blend of singles reads.
template <bool KeepOnes, bool ToWhite>
struct Avx2<4, KeepOnes, ToWhite> {
  KV_AVX2 static inline __m256i keptBits() { return _mm256_set1_epi32(ToWhite ? 0x00FFFFFF : -1); }
  KV_AVX2 static inline __m256i laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

  // 1 for the pixels that take the source's.
  static inline uint32_t takes(uint32_t bits) { return KeepOnes ? ~bits : bits; }

  // Bit 31 - i of t in the sign bit of lane i.
  KV_AVX2 static inline __m256i lanesOf(uint32_t t) {
    return _mm256_sllv_epi32(_mm256_set1_epi32(static_cast<int>(t)), laneIndex());
  }

  // Lanes at and past the n-th.
  KV_AVX2 static inline __m256i pastLanes(int n) { return _mm256_cmpgt_epi32(laneIndex(), _mm256_set1_epi32(n - 1)); }

  // 8 pixels: the source's where `take` has the sign bit, elsewhere the
  // destination's bits in `kept`.
  KV_AVX2 static inline void eight(uint8_t* d, const uint8_t* s, __m256i take, __m256i kept) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    if constexpr (ToWhite) dv = _mm256_and_si256(dv, kept);
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256 v = _mm256_blendv_ps(_mm256_castsi256_ps(dv), _mm256_castsi256_ps(sv), _mm256_castsi256_ps(take));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_castps_si256(v));
  }

  // The first n < 8 of them, where 32 bytes from d or s would leave a
  // bitmap: no byte past them read or written.
  KV_AVX2 static inline void some(uint8_t* d, const uint8_t* s, __m256i take, int n) {
    const __m256i in = _mm256_xor_si256(pastLanes(n), _mm256_set1_epi32(-1));
    __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), in);
    if constexpr (ToWhite) dv = _mm256_and_si256(dv, keptBits());
    const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s), in);
    const __m256 v = _mm256_blendv_ps(_mm256_castsi256_ps(dv), _mm256_castsi256_ps(sv), _mm256_castsi256_ps(take));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), in, _mm256_castps_si256(v));
  }

  // A row of `width` pixels, group by group of 32, each group's mask bytes
  // read as the bytes left in the row allow.
  KV_AVX2 static void row(uint8_t* d, const uint8_t* s, const uint8_t* m, int width, int left, int shift, int stride,
                          const uint8_t* dstEnd, const uint8_t* srcEnd) {
    const __m256i kept = keptBits();
    for (int x = 0; x < width; x += 32) {
      const int at = left - x / 8;
      const uint8_t* g = m + x / 8;
      uint32_t bits;
      switch (fetchFor(at, stride)) {
        case Fetch::Eight: bits = maskWord<Fetch::Eight>(g, at, shift); break;
        case Fetch::FourAndOne: bits = maskWord<Fetch::FourAndOne>(g, at, shift); break;
        case Fetch::Four: bits = maskWord<Fetch::Four>(g, at, shift); break;
        case Fetch::LastFour: bits = maskWord<Fetch::LastFour>(g, at, shift); break;
        default: bits = maskWord<Fetch::Bytes>(g, at, shift); break;
      }
      const int n = width - x < 32 ? width - x : 32;
      int k = 0;
      for (; k + 8 <= n; k += 8) eight(d + 4 * (x + k), s + 4 * (x + k), lanesOf(takes(bits) << k), kept);
      if (k == n) continue;
      uint8_t* dp = d + 4 * (x + k);
      const uint8_t* sp = s + 4 * (x + k);
      const __m256i take = lanesOf(takes(bits) << k);
      if (dp + 32 > dstEnd || sp + 32 > srcEnd) {
        some(dp, sp, take, n - k);
      } else {
        // The lanes past the copy blended back as they are.
        const __m256i past = pastLanes(n - k);
        eight(dp, sp, _mm256_andnot_si256(past, take), _mm256_or_si256(kept, past));
      }
    }
  }

  // `rows` rows from the first of G groups of 8 pixels, with Rest the last
  // one shorter, blended whole (its lanes past the copy kept as they are):
  // the groups known here, so that a row runs no loop or test of its own.
  template <Fetch F, int G, bool Rest>
  KV_AVX2 static void wholeRows(const MaskedRows& j, int rows) {
    const __m256i kept = keptBits(), past = pastLanes(j.width & 7), keptLast = _mm256_or_si256(kept, past);
    // Only the copy's pixels take the source's.
    const uint32_t inCopy = j.width >= 32 ? ~0u : ~(~0u >> j.width);
    const int shift = j.maskBit & 7, left = j.maskStride - (j.maskBit >> 3);
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask + (j.maskBit >> 3);
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    for (int y = rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
      const __m256i take = lanesOf(takes(maskWord<F>(m, left, shift)) & inCopy);
      for (int g = 0; g < G; ++g)
        eight(d + 32 * g, s + 32 * g, _mm256_slli_epi32(take, 8 * g), Rest && g == G - 1 ? keptLast : kept);
    }
  }

  template <Fetch F, int G>
  KV_AVX2 static void wholeRowsOf(const MaskedRows& j, int rows, int groups, bool rest) {
    if (groups > G) {
      if constexpr (G < 4) wholeRowsOf<F, G + 1>(j, rows, groups, rest);
      return;
    }
    if (rest) return wholeRows<F, G, true>(j, rows);
    wholeRows<F, G, false>(j, rows);
  }

  // Rows of one group each, blended whole but for the rows at the end where
  // 32 bytes from their last 8 pixels would leave a bitmap.
  template <Fetch F>
  KV_AVX2 static void shortRows(const MaskedRows& j) {
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch;
    const int groups = (j.width + 7) >> 3;
    const bool rest = (j.width & 7) != 0;
    const int whole = rowsBlendedWhole(j, 32 * groups, rest);
    if (whole > 0) wholeRowsOf<F, 1>(j, whole, groups, rest);
    uint8_t* d = j.dst + whole * dstPitch;
    const uint8_t* s = j.src + whole * srcPitch;
    const uint8_t* m = j.mask + (j.maskBit >> 3) + whole * j.maskPitch;
    const int left = j.maskStride - (j.maskBit >> 3);
    for (int y = j.rows - whole; y > 0; --y, d += dstPitch, s += srcPitch, m += j.maskPitch)
      row(d, s, m, j.width, left, j.maskBit & 7, j.maskStride, j.dstEnd, j.srcEnd);
  }

  KV_AVX2 static void run(const MaskedRows& j) {
    const int left = j.maskStride - (j.maskBit >> 3);
    if (j.width <= 32) {
      // A sprite's row, or part of one.
      switch (fetchFor(left, j.maskStride)) {
        case Fetch::Eight: return shortRows<Fetch::Eight>(j);
        case Fetch::FourAndOne: return shortRows<Fetch::FourAndOne>(j);
        case Fetch::Four: return shortRows<Fetch::Four>(j);
        case Fetch::LastFour: return shortRows<Fetch::LastFour>(j);
        case Fetch::Bytes: return shortRows<Fetch::Bytes>(j);
      }
    }
    // In locals: the stores through byte pointers would make the compiler
    // read the job again at every row.
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask + (j.maskBit >> 3);
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    const int width = j.width, shift = j.maskBit & 7, stride = j.maskStride;
    const uint8_t *dstEnd = j.dstEnd, *srcEnd = j.srcEnd;
    for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch)
      row(d, s, m, width, left, shift, stride, dstEnd, srcEnd);
  }
};

constexpr MaskedTable kAvx2 = kernelsOf<Avx2>();

#endif

}  // namespace

const MaskedTable kPlainMasked = kernelsOf<Plain>();

#ifdef KV_HAVE_AVX2_MASKS
// Chosen as the library loads, as the span routines' table is.
const MaskedTable* const kWideMasked = cpuHas(CpuFeature::Avx2) ? &kAvx2 : nullptr;
#else
const MaskedTable* const kWideMasked = nullptr;
#endif

}  // namespace kv
