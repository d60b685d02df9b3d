// The one lane kernel of the library's 16-bit rectangle tests: which of 32
// rectangles held in lanes (four int16 arrays: left, top, right, bottom)
// meet one rectangle, as bits (lane k = bit k), without a branch per lane.
// The composition asks it whether rectangles overlap (rects16Overlap:
// rectangles that only touch do not), the collision pass whether boxes
// with their far edges included meet, of the lanes marked live (-1; 0
// meets nothing). Each tester takes the rectangle once and then answers for
// any number of blocks; the SSE2 and AVX2 ones run only inside functions
// built for their instruction set (vector_sets.h picks which). Every tester
// gives the same bits.
#pragma once

#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_LANES_SSE2 __attribute__((target("sse2")))
#define KV_LANES_AVX2 __attribute__((target("avx2")))
#endif

constexpr uint32_t kRectLanes = 32;

// Overlap: right > left both ways and bottom > top both ways, as signed
// 16-bit values. Touch: neither's left beyond the other's right, nor top
// beyond bottom, and the lane live.
enum class LaneRule { Overlap, Touch };

// 32 rectangles from the given place of each array (and, for Touch, live).
struct LaneBlock {
  const int16_t *left, *top, *right, *bottom, *live;
};

template <LaneRule Rule>
struct PlainRectLanes {
  int16_t left, top, right, bottom;
  PlainRectLanes(int16_t l, int16_t t, int16_t r, int16_t b) : left(l), top(t), right(r), bottom(b) {}
  // 1 where lane k meets, else 0.
  int16_t meets(const LaneBlock& b, uint32_t k) const {
    if constexpr (Rule == LaneRule::Overlap)
      return int16_t((b.right[k] > left) & (right > b.left[k]) & (b.bottom[k] > top) & (bottom > b.top[k]));
    else
      return int16_t(b.live[k] &
                     !((right < b.left[k]) | (b.right[k] < left) | (bottom < b.top[k]) | (b.bottom[k] < top)));
  }
  uint32_t meeting(const LaneBlock& b) const {
    // Most blocks meet nothing: a first loop that the compiler vectorises
    // finds them.
    int16_t any = 0;
    for (uint32_t k = 0; k < kRectLanes; ++k) any |= meets(b, k);
    if (any == 0) return 0;
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kRectLanes; ++k) hits |= uint32_t(meets(b, k)) << k;
    return hits;
  }
};

#if defined(__x86_64__) || defined(__i386__)

// Aligned: every block starts on a 32-byte boundary (loads that need it
// are the faster in the collision pass).
template <LaneRule Rule, bool Aligned = false>
struct Sse2RectLanes {
  __m128i left, top, right, bottom;
  KV_LANES_SSE2 Sse2RectLanes(int16_t l, int16_t t, int16_t r, int16_t b)
      : left(_mm_set1_epi16(l)), top(_mm_set1_epi16(t)), right(_mm_set1_epi16(r)), bottom(_mm_set1_epi16(b)) {}
  KV_LANES_SSE2 static __m128i at(const int16_t* p) {
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  // Lanes k .. k + 7 that meet: all bits set where they do.
  KV_LANES_SSE2 __m128i meet8(const LaneBlock& b, uint32_t k) const {
    if constexpr (Rule == LaneRule::Overlap) {
      const __m128i across =
          _mm_and_si128(_mm_cmpgt_epi16(at(b.right + k), left), _mm_cmpgt_epi16(right, at(b.left + k)));
      const __m128i down =
          _mm_and_si128(_mm_cmpgt_epi16(at(b.bottom + k), top), _mm_cmpgt_epi16(bottom, at(b.top + k)));
      return _mm_and_si128(across, down);
    } else {
      const __m128i apart =
          _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(at(b.left + k), right), _mm_cmpgt_epi16(left, at(b.right + k))),
                       _mm_or_si128(_mm_cmpgt_epi16(at(b.top + k), bottom), _mm_cmpgt_epi16(top, at(b.bottom + k))));
      return _mm_andnot_si128(apart, at(b.live + k));
    }
  }
  KV_LANES_SSE2 uint32_t meeting(const LaneBlock& b) const {
    const __m128i low = _mm_packs_epi16(meet8(b, 0), meet8(b, 8));
    const __m128i high = _mm_packs_epi16(meet8(b, 16), meet8(b, 24));
    return uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
  }
};

template <LaneRule Rule, bool Aligned = false>
struct Avx2RectLanes {
  __m256i left, top, right, bottom;
  KV_LANES_AVX2 Avx2RectLanes(int16_t l, int16_t t, int16_t r, int16_t b)
      : left(_mm256_set1_epi16(l)),
        top(_mm256_set1_epi16(t)),
        right(_mm256_set1_epi16(r)),
        bottom(_mm256_set1_epi16(b)) {}
  KV_LANES_AVX2 static __m256i at(const int16_t* p) {
    if constexpr (Aligned) return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  KV_LANES_AVX2 __m256i meet16(const LaneBlock& b, uint32_t k) const {
    if constexpr (Rule == LaneRule::Overlap) {
      const __m256i across =
          _mm256_and_si256(_mm256_cmpgt_epi16(at(b.right + k), left), _mm256_cmpgt_epi16(right, at(b.left + k)));
      const __m256i down =
          _mm256_and_si256(_mm256_cmpgt_epi16(at(b.bottom + k), top), _mm256_cmpgt_epi16(bottom, at(b.top + k)));
      return _mm256_and_si256(across, down);
    } else {
      const __m256i apart = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpgt_epi16(at(b.left + k), right), _mm256_cmpgt_epi16(left, at(b.right + k))),
          _mm256_or_si256(_mm256_cmpgt_epi16(at(b.top + k), bottom), _mm256_cmpgt_epi16(top, at(b.bottom + k))));
      return _mm256_andnot_si256(apart, at(b.live + k));
    }
  }
  KV_LANES_AVX2 uint32_t meeting(const LaneBlock& b) const {
    // The pack works within 128-bit halves; the permute puts the lanes back in order.
    const __m256i packed = _mm256_packs_epi16(meet16(b, 0), meet16(b, 16));
    return uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
  }
};

#endif
