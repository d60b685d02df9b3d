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

// 32 zero bytes, then 32 of 0xFF: from byte 32 - n on, the bytes from the
// n-th on are set.
alignas(64) constexpr uint8_t kPast[64] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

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
  // The mask bytes of a group, from its first on, in every lane; `left` of
  // them lie in the row (the group's bits lie in the first four, or in five
  // when they start inside a byte).
  KV_AVX2 static inline __m256i maskBytes(const uint8_t* m, int left) {
    if (left >= 8) {
      uint64_t q;
      memcpy(&q, m, 8);
      return _mm256_set1_epi64x(static_cast<long long>(q));
    }
    uint32_t w = 0;
    if (left >= 4) {
      memcpy(&w, m, 4);
      if (left > 4) return _mm256_set1_epi64x(static_cast<long long>(w | uint64_t{m[4]} << 32));
    } else {
      for (int k = 0; k < left; ++k) w |= uint32_t{m[k]} << (8 * k);
    }
    return _mm256_set1_epi32(static_cast<int>(w));
  }

  // One group of up to 32 pixels, n bytes. A last piece shorter than 32
  // bytes is blended whole where 32 bytes from it lie in both bitmaps, the
  // bytes past it kept as they are.
  KV_AVX2 static inline void group(uint8_t* d, const uint8_t* s, __m256i bytes, int n, const __m256i* byteOf,
                                   const __m256i* bitOf, const uint8_t* dstEnd, const uint8_t* srcEnd) {
    for (int c = 0; c < B && 32 * c < n; ++c) {
      const __m256i ones =
          _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, byteOf[c]), bitOf[c]), bitOf[c]);
      __m256i keep = KeepOnes ? ones : _mm256_xor_si256(ones, _mm256_set1_epi8(-1));
      uint8_t* dp = d + 32 * c;
      const uint8_t* sp = s + 32 * c;
      const int rest = n - 32 * c;
      if (rest < 32) {
        if (dp + 32 > dstEnd || sp + 32 > srcEnd) {
          blendRest(dp, sp, rest, keep);
          return;
        }
        keep = _mm256_or_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPast + 32 - rest)));
      }
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(sv, dv, keep));
    }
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
    // In locals: the stores through byte pointers would make the compiler
    // read the job again at every row.
    uint8_t* d = j.dst;
    const uint8_t* s = j.src;
    const uint8_t* m = j.mask + (j.maskBit >> 3);
    const uint8_t *dstEnd = j.dstEnd, *srcEnd = j.srcEnd;
    const ptrdiff_t dstPitch = j.dstPitch, srcPitch = j.srcPitch, maskPitch = j.maskPitch;
    const int width = j.width, left = j.maskStride - (j.maskBit >> 3);
    if (width <= 32) {
      // A sprite's row, or part of one: one group a row.
      const int n = width * B;
      for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch)
        group(d, s, maskBytes(m, left), n, byteOf, bitOf, dstEnd, srcEnd);
      return;
    }
    for (int y = j.rows; y > 0; --y, d += dstPitch, s += srcPitch, m += maskPitch) {
      for (int x = 0; x < width; x += 32)
        group(d + x * B, s + x * B, maskBytes(m + x / 8, left - x / 8), (width - x < 32 ? width - x : 32) * B,
              byteOf, bitOf, dstEnd, srcEnd);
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
