// The test at the heart of a collision pass: which of a block of cached
// boxes meet a sprite's box. Nearly every pair of a pass is decided here, so
// the boxes lie in 16-bit arrays and are tested a block at a time, with SSE2
// or AVX2 where the processor has it and a plain loop that gives the same
// answers elsewhere. Each tester takes the sprite's box once and then answers
// for any number of blocks; the SSE2 and AVX2 ones run only inside functions
// built for their instruction set.
#pragma once

#include <stdint.h>

#include "collide/sprite_box.h"
#include "plugin/vector_sets.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_LANES_SSE2 __attribute__((target("sse2")))
#define KV_LANES_AVX2 __attribute__((target("avx2")))
#endif

constexpr uint32_t kBoxBlock = 32;  // boxes to a block, a multiple of every vector width

// live is -1 (all bits) where the entry had a bitmap and 0 where it had none,
// which meets nothing.
struct alignas(32) BoxBlock {
  int16_t left[kBoxBlock], top[kBoxBlock], right[kBoxBlock], bottom[kBoxBlock];
  int16_t live[kBoxBlock];
};

using BoxScanKind = VectorSet;

// Each tester: the lanes of a block whose boxes are live and meet the box
// (boxesMeet), as bits (lane k = bit k).
struct PlainLanes {
  SpriteBox box;
  explicit PlainLanes(const SpriteBox& b) : box(b) {}
  // 1 where lane k meets, else 0, without a branch.
  int16_t meets(const BoxBlock& b, uint32_t k) const {
    return int16_t(b.live[k] & !((box.right < b.left[k]) | (b.right[k] < box.left) | (box.bottom < b.top[k]) |
                                 (b.bottom[k] < box.top)));
  }
  uint32_t meeting(const BoxBlock& b) const {
    // Most blocks meet nothing: a first loop that the compiler vectorises
    // finds them.
    int16_t any = 0;
    for (uint32_t k = 0; k < kBoxBlock; ++k) any |= meets(b, k);
    if (any == 0) return 0;
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kBoxBlock; ++k) hits |= uint32_t(meets(b, k)) << k;
    return hits;
  }
};

#if defined(__x86_64__) || defined(__i386__)

struct Sse2Lanes {
  __m128i left, top, right, bottom;
  KV_LANES_SSE2 explicit Sse2Lanes(const SpriteBox& b)
      : left(_mm_set1_epi16(b.left)),
        top(_mm_set1_epi16(b.top)),
        right(_mm_set1_epi16(b.right)),
        bottom(_mm_set1_epi16(b.bottom)) {}
  KV_LANES_SSE2 static __m128i at(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  // Lanes k .. k + 7 that meet: live and none of boxesMeet's comparisons true.
  KV_LANES_SSE2 __m128i meet8(const BoxBlock& b, uint32_t k) const {
    const __m128i apart =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(at(b.left + k), right), _mm_cmpgt_epi16(left, at(b.right + k))),
                     _mm_or_si128(_mm_cmpgt_epi16(at(b.top + k), bottom), _mm_cmpgt_epi16(top, at(b.bottom + k))));
    return _mm_andnot_si128(apart, at(b.live + k));
  }
  KV_LANES_SSE2 uint32_t meeting(const BoxBlock& b) const {
    const __m128i low = _mm_packs_epi16(meet8(b, 0), meet8(b, 8));
    const __m128i high = _mm_packs_epi16(meet8(b, 16), meet8(b, 24));
    return uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
  }
};

struct Avx2Lanes {
  __m256i left, top, right, bottom;
  KV_LANES_AVX2 explicit Avx2Lanes(const SpriteBox& b)
      : left(_mm256_set1_epi16(b.left)),
        top(_mm256_set1_epi16(b.top)),
        right(_mm256_set1_epi16(b.right)),
        bottom(_mm256_set1_epi16(b.bottom)) {}
  KV_LANES_AVX2 static __m256i at(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  KV_LANES_AVX2 __m256i meet16(const BoxBlock& b, uint32_t k) const {
    const __m256i apart = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi16(at(b.left + k), right), _mm256_cmpgt_epi16(left, at(b.right + k))),
        _mm256_or_si256(_mm256_cmpgt_epi16(at(b.top + k), bottom), _mm256_cmpgt_epi16(top, at(b.bottom + k))));
    return _mm256_andnot_si256(apart, at(b.live + k));
  }
  KV_LANES_AVX2 uint32_t meeting(const BoxBlock& b) const {
    // The pack works within 128-bit halves; the permute puts the lanes back in order.
    const __m256i packed = _mm256_packs_epi16(meet16(b, 0), meet16(b, 16));
    return uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
  }
};

#endif
