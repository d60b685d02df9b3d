#include "platform/blit_masked.h"

#include <string.h>

#include <array>

#include "platform/blit_spans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_HAVE_AVX2_MASKS 1
#define KV_AVX2 __attribute__((target("avx2")))
#endif

namespace kv {

namespace {

// The 32 mask bits from bit `bit` of a row on, the first in bit 31; bits
// past the row's bytes read as 0.
inline uint32_t maskBits(const uint8_t* row, int bit, int stride) {
  const int b = bit >> 3, left = stride - b;
  uint64_t v = 0;  // the bytes from b on, the first in the top byte
  if (left >= 8) {
    memcpy(&v, row + b, 8);
    v = __builtin_bswap64(v);
  } else if (left >= 4) {
    // A sprite's row of 32 pixels or fewer: its 4 bytes, and one more when
    // the bits start inside a byte.
    uint32_t w;
    memcpy(&w, row + b, 4);
    v = uint64_t{__builtin_bswap32(w)} << 32;
    if (left > 4) v |= uint64_t{row[b + 4]} << 24;
  } else {
    for (int k = 0; k < left; ++k) v |= uint64_t{row[b + k]} << (56 - 8 * k);
  }
  return static_cast<uint32_t>((v << (bit & 7)) >> 32);
}

template <int B, bool KeepOnes>
void maskedPlain(const MaskedRows& j) {
  uint8_t* d = j.dst;
  const uint8_t* s = j.src;
  const uint8_t* m = j.mask;
  for (int y = 0; y < j.rows; ++y, d += j.dstPitch, s += j.srcPitch, m += j.maskPitch) {
    for (int x = 0; x < j.width; ++x) {
      const int b = j.maskBit + x;
      const bool one = (m[b >> 3] >> (7 - (b & 7))) & 1u;
      if (one != KeepOnes) memcpy(d + x * B, s + x * B, B);
    }
  }
}

using MaskedFn = void (*)(const MaskedRows&);

template <template <int, bool> class K>
constexpr std::array<std::array<MaskedFn, 2>, 4> kernelsOf() {
  return {{{&K<1, false>::run, &K<1, true>::run},
           {&K<2, false>::run, &K<2, true>::run},
           {&K<3, false>::run, &K<3, true>::run},
           {&K<4, false>::run, &K<4, true>::run}}};
}

template <int B, bool KeepOnes>
struct Plain {
  static void run(const MaskedRows& j) { maskedPlain<B, KeepOnes>(j); }
};

constexpr auto kPlain = kernelsOf<Plain>();

#ifdef KV_HAVE_AVX2_MASKS

// For the 32-byte piece c of a group of 32 pixels of B bytes: the byte of
// the group's mask word (as 4 bytes, the first pixel's first) and the bit in
// it that each byte of the piece belongs to.
struct Piece {
  alignas(32) uint8_t byteOf[32];
  alignas(32) uint8_t bitOf[32];
};

template <int B>
constexpr std::array<Piece, B> piecesOf() {
  std::array<Piece, B> pieces{};
  for (int c = 0; c < B; ++c) {
    for (int k = 0; k < 32; ++k) {
      const int pixel = (32 * c + k) / B;
      pieces[c].byteOf[k] = static_cast<uint8_t>(pixel >> 3);
      pieces[c].bitOf[k] = static_cast<uint8_t>(0x80 >> (pixel & 7));
    }
  }
  return pieces;
}

template <int B>
constexpr std::array<Piece, B> kPieces = piecesOf<B>();

// The last n < 32 bytes of a group: 0xFF in `keep` where the destination stays.
KV_AVX2 inline void blendRest(uint8_t* d, const uint8_t* s, int n, __m256i keepMask) {
  alignas(32) uint8_t keep[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(keep), keepMask);
  int i = 0;
  if (n & 16) {
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_blendv_epi8(sv, dv, k));
    i = 16;
  }
  auto blend = [&](auto word) {
    using T = decltype(word);
    T dv, sv, k;
    memcpy(&dv, d + i, sizeof(T));
    memcpy(&sv, s + i, sizeof(T));
    memcpy(&k, keep + i, sizeof(T));
    const T v = static_cast<T>((dv & k) | (sv & static_cast<T>(~k)));
    memcpy(d + i, &v, sizeof(T));
    i += static_cast<int>(sizeof(T));
  };
  if (n & 8) blend(uint64_t{});
  if (n & 4) blend(uint32_t{});
  if (n & 2) blend(uint16_t{});
  if (n & 1) blend(uint8_t{});
}

template <int B, bool KeepOnes>
struct Avx2 {
  // One group of up to 32 pixels, n bytes, from its 4 mask bytes in memory
  // order, in every lane of `word`.
  KV_AVX2 static inline void group(uint8_t* d, const uint8_t* s, __m256i word, int n, const __m256i* byteOf,
                                   const __m256i* bitOf) {
    for (int c = 0; c < B && 32 * c < n; ++c) {
      const __m256i ones =
          _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(word, byteOf[c]), bitOf[c]), bitOf[c]);
      uint8_t* dp = d + 32 * c;
      const uint8_t* sp = s + 32 * c;
      if (n - 32 * c >= 32) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        const __m256i v = KeepOnes ? _mm256_blendv_epi8(sv, dv, ones) : _mm256_blendv_epi8(dv, sv, ones);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), v);
      } else {
        blendRest(dp, sp, n - 32 * c, KeepOnes ? ones : _mm256_xor_si256(ones, _mm256_set1_epi8(-1)));
      }
    }
  }

  // 32 mask bits, the first in bit 31, as group() takes them.
  KV_AVX2 static inline __m256i word(uint32_t bits) {
    return _mm256_set1_epi32(static_cast<int>(__builtin_bswap32(bits)));
  }

  KV_AVX2 static void run(const MaskedRows& j) {
    __m256i byteOf[B], bitOf[B];
    for (int c = 0; c < B; ++c) {
      byteOf[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPieces<B>[c].byteOf));
      bitOf[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPieces<B>[c].bitOf));
    }
    // In locals: the stores through byte pointers would make the compiler
    // read the job again at every row.
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask;
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    const int width = j.width, bit = j.maskBit, stride = j.maskStride;
    if (width <= 32) {
      // A sprite's row, or part of one: one group a row.
      const int n = width * B;
      if ((bit & 7) == 0 && stride - (bit >> 3) >= 4) {
        // From the start of a mask byte: the group's 4 bytes as they are.
        for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
          uint32_t bytes;
          memcpy(&bytes, m + (bit >> 3), 4);
          group(d, s, _mm256_set1_epi32(static_cast<int>(bytes)), n, byteOf, bitOf);
        }
        return;
      }
      for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch)
        group(d, s, word(maskBits(m, bit, stride)), n, byteOf, bitOf);
      return;
    }
    for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
      for (int x = 0; x < width; x += 32)
        group(d + x * B, s + x * B, word(maskBits(m, bit + x, stride)), (width - x < 32 ? width - x : 32) * B,
              byteOf, bitOf);
    }
  }
};

constexpr auto kAvx2 = kernelsOf<Avx2>();

#endif

}  // namespace

void copyMaskedRows(const MaskedRows& job, VectorUse vectors) {
  if (job.width <= 0 || job.rows <= 0 || job.bytes < 1 || job.bytes > 4) return;
#ifdef KV_HAVE_AVX2_MASKS
  // The span routines' table is there exactly when the processor has AVX2.
  if (vectors == VectorUse::Wide && kWideSpans) {
    kAvx2[job.bytes - 1][job.keepOnes](job);
    return;
  }
#else
  (void)vectors;
#endif
  kPlain[job.bytes - 1][job.keepOnes](job);
}

}  // namespace kv
