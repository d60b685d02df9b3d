// The vector kernels, built for their instruction sets function by function
// and handed out only when the processor reports them.
#include "raster/vector_rows.h"

#include "raster/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KV_SSE2 __attribute__((target("sse2")))
#define KV_SSSE3 __attribute__((target("ssse3")))
#define KV_AVX2 __attribute__((target("avx2")))

namespace kv {

namespace {

KV_SSE2 inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Combines 16 bytes of pixels into the destination.
template <Rop R>
KV_SSE2 inline void put(uint8_t* p, __m128i s) {
  __m128i v;
  if constexpr (R == Rop::Copy) {
    v = s;
  } else if constexpr (R == Rop::And) {
    v = _mm_and_si128(load(p), s);
  } else if constexpr (R == Rop::Paint) {
    v = _mm_or_si128(load(p), s);
  } else {
    v = _mm_xor_si128(s, _mm_set1_epi32(-1));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <Rop R>
KV_SSSE3 int packRow(const uint8_t* s, uint8_t* d, int n) {
  // The first three bytes of four pixels into the low 12 bytes.
  const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, s += 64, d += 48) {
    const __m128i a = _mm_shuffle_epi8(load(s), pick), b = _mm_shuffle_epi8(load(s + 16), pick);
    const __m128i c = _mm_shuffle_epi8(load(s + 32), pick), e = _mm_shuffle_epi8(load(s + 48), pick);
    put<R>(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    put<R>(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    put<R>(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  return i;
}

template <Rop R>
KV_SSSE3 int unpackRow(const uint8_t* s, uint8_t* d, int n) {
  // Four pixels of three bytes each into four of four bytes, the fourth 0.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, s += 48, d += 64) {
    const __m128i v0 = load(s), v1 = load(s + 16), v2 = load(s + 32);
    put<R>(d, _mm_shuffle_epi8(v0, spread));
    put<R>(d + 16, _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread));
    put<R>(d + 32, _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread));
    put<R>(d + 48, _mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread));
  }
  return i;
}

// The same over 32 bytes.
template <Rop R>
KV_AVX2 inline void putWide(uint8_t* p, __m256i s) {
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i v;
  if constexpr (R == Rop::Copy) {
    v = s;
  } else if constexpr (R == Rop::And) {
    v = _mm256_and_si256(d, s);
  } else if constexpr (R == Rop::Paint) {
    v = _mm256_or_si256(d, s);
  } else {
    v = _mm256_xor_si256(s, _mm256_set1_epi32(-1));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The same 16 pixels at a time: each half of a register takes four pixels
// from a load of its own (the last through a shift, so that no load reads
// past the block).
template <Rop R>
KV_AVX2 int unpackRowWide(const uint8_t* s, uint8_t* d, int n) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, s += 48, d += 64) {
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s)), load(s + 12), 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s + 24)), _mm_srli_si128(load(s + 32), 4), 1);
    putWide<R>(d, _mm256_shuffle_epi8(a, spread));
    putWide<R>(d + 32, _mm256_shuffle_epi8(b, spread));
  }
  return i;
}

// 5-5-5 pixels onto 32 bits: each field k becomes (k << 3) | (k >> 2) in
// 16-bit lanes, blue and green side by side, red with a zero fourth byte.
template <Rop R>
KV_SSE2 int expandRow(const uint8_t* s, uint8_t* d, int n) {
  const __m128i five = _mm_set1_epi16(0x1F);
  int i = 0;
  for (; i + 8 <= n; i += 8, s += 16, d += 32) {
    const __m128i v = load(s);
    const __m128i b = _mm_and_si128(v, five), g = _mm_and_si128(_mm_srli_epi16(v, 5), five);
    const __m128i r = _mm_and_si128(_mm_srli_epi16(v, 10), five);
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i bg = _mm_or_si128(b8, _mm_slli_epi16(g8, 8));
    put<R>(d, _mm_unpacklo_epi16(bg, r8));
    put<R>(d + 16, _mm_unpackhi_epi16(bg, r8));
  }
  return i;
}

// The same 16 pixels at a time; the interleave works within each half, so
// the halves are put back in order before the stores.
template <Rop R>
KV_AVX2 int expandRowWide(const uint8_t* s, uint8_t* d, int n) {
  const __m256i five = _mm256_set1_epi16(0x1F);
  int i = 0;
  for (; i + 16 <= n; i += 16, s += 32, d += 64) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i b = _mm256_and_si256(v, five), g = _mm256_and_si256(_mm256_srli_epi16(v, 5), five);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi16(v, 10), five);
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi16(g, 3), _mm256_srli_epi16(g, 2));
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
    const __m256i bg = _mm256_or_si256(b8, _mm256_slli_epi16(g8, 8));
    const __m256i lo = _mm256_unpacklo_epi16(bg, r8), hi = _mm256_unpackhi_epi16(bg, r8);
    putWide<R>(d, _mm256_permute2x128_si256(lo, hi, 0x20));
    putWide<R>(d + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

// 8-bit pixels of the colour cube onto 32 bits, in 16-bit lanes. The index
// v = 36 r + 6 g + b gives r = v / 36 and q = v / 6 by multiplications
// (exact for every byte); blue and green side by side, 51 b + 256 * 51 g,
// are 51 v + 12750 q - 12800 r modulo 2^16, red 51 r; black from 216 up.
// The factors are read through a volatile: as known constants the compiler
// expands each multiplication into shifts and additions, which here take
// half as long again.
volatile const int16_t kCubeFactors[3] = {51, 12750, 12800};

template <Rop R>
KV_SSE2 int cubeRow(const uint8_t* s, uint8_t* d, int n) {
  const __m128i by36 = _mm_set1_epi16(1821), by6 = _mm_set1_epi16(10923), black = _mm_set1_epi16(216);
  const __m128i level = _mm_set1_epi16(kCubeFactors[0]), fromQ = _mm_set1_epi16(kCubeFactors[1]);
  const __m128i fromR = _mm_set1_epi16(kCubeFactors[2]);
  int i = 0;
  for (; i + 8 <= n; i += 8, s += 8, d += 32) {
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128());
    const __m128i r = _mm_mulhi_epu16(v, by36), q = _mm_mulhi_epu16(v, by6);
    const __m128i inside = _mm_cmpgt_epi16(black, v);
    const __m128i bg =
        _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(v, level), _mm_mullo_epi16(q, fromQ)), _mm_mullo_epi16(r, fromR));
    const __m128i blueGreen = _mm_and_si128(bg, inside), red = _mm_and_si128(_mm_mullo_epi16(r, level), inside);
    put<R>(d, _mm_unpacklo_epi16(blueGreen, red));
    put<R>(d + 16, _mm_unpackhi_epi16(blueGreen, red));
  }
  return i;
}

// The same 16 pixels at a time, the halves put back in order as above.
template <Rop R>
KV_AVX2 int cubeRowWide(const uint8_t* s, uint8_t* d, int n) {
  const __m256i by36 = _mm256_set1_epi16(1821), by6 = _mm256_set1_epi16(10923), black = _mm256_set1_epi16(216);
  const __m256i level = _mm256_set1_epi16(kCubeFactors[0]), fromQ = _mm256_set1_epi16(kCubeFactors[1]);
  const __m256i fromR = _mm256_set1_epi16(kCubeFactors[2]);
  int i = 0;
  for (; i + 16 <= n; i += 16, s += 16, d += 64) {
    const __m256i v = _mm256_cvtepu8_epi16(load(s));
    const __m256i r = _mm256_mulhi_epu16(v, by36), q = _mm256_mulhi_epu16(v, by6);
    const __m256i inside = _mm256_cmpgt_epi16(black, v);
    const __m256i bg = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, level), _mm256_mullo_epi16(q, fromQ)),
                                        _mm256_mullo_epi16(r, fromR));
    const __m256i blueGreen = _mm256_and_si256(bg, inside);
    const __m256i red = _mm256_and_si256(_mm256_mullo_epi16(r, level), inside);
    const __m256i lo = _mm256_unpacklo_epi16(blueGreen, red), hi = _mm256_unpackhi_epi16(blueGreen, red);
    putWide<R>(d, _mm256_permute2x128_si256(lo, hi, 0x20));
    putWide<R>(d + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

}  // namespace

VectorRow vectorPackRow(Rop rop, VectorUse vectors) {
  static constexpr VectorRow kRows[kRops] = {&packRow<Rop::Copy>, &packRow<Rop::And>, &packRow<Rop::Paint>,
                                             &packRow<Rop::NotCopy>};
  return vectors != VectorUse::None && cpuHas(CpuFeature::Ssse3) ? kRows[static_cast<int>(rop)] : nullptr;
}

VectorRow vectorUnpackRow(Rop rop, VectorUse vectors) {
  static constexpr VectorRow kWide[kRops] = {&unpackRowWide<Rop::Copy>, &unpackRowWide<Rop::And>,
                                             &unpackRowWide<Rop::Paint>, &unpackRowWide<Rop::NotCopy>};
  static constexpr VectorRow kRows[kRops] = {&unpackRow<Rop::Copy>, &unpackRow<Rop::And>, &unpackRow<Rop::Paint>,
                                             &unpackRow<Rop::NotCopy>};
  if (vectors == VectorUse::Wide && cpuHas(CpuFeature::Avx2)) return kWide[static_cast<int>(rop)];
  return vectors != VectorUse::None && cpuHas(CpuFeature::Ssse3) ? kRows[static_cast<int>(rop)] : nullptr;
}

VectorRow vectorExpandRow(Rop rop, VectorUse vectors) {
  static constexpr VectorRow kWide[kRops] = {&expandRowWide<Rop::Copy>, &expandRowWide<Rop::And>,
                                             &expandRowWide<Rop::Paint>, &expandRowWide<Rop::NotCopy>};
  static constexpr VectorRow kRows[kRops] = {&expandRow<Rop::Copy>, &expandRow<Rop::And>, &expandRow<Rop::Paint>,
                                             &expandRow<Rop::NotCopy>};
  if (vectors == VectorUse::Wide && cpuHas(CpuFeature::Avx2)) return kWide[static_cast<int>(rop)];
  return vectors != VectorUse::None && cpuHas(CpuFeature::Sse2) ? kRows[static_cast<int>(rop)] : nullptr;
}

VectorRow vectorCubeRow(Rop rop, VectorUse vectors) {
  static constexpr VectorRow kWide[kRops] = {&cubeRowWide<Rop::Copy>, &cubeRowWide<Rop::And>, &cubeRowWide<Rop::Paint>,
                                             &cubeRowWide<Rop::NotCopy>};
  static constexpr VectorRow kRows[kRops] = {&cubeRow<Rop::Copy>, &cubeRow<Rop::And>, &cubeRow<Rop::Paint>,
                                             &cubeRow<Rop::NotCopy>};
  if (vectors == VectorUse::Wide && cpuHas(CpuFeature::Avx2)) return kWide[static_cast<int>(rop)];
  return vectors != VectorUse::None && cpuHas(CpuFeature::Sse2) ? kRows[static_cast<int>(rop)] : nullptr;
}

}  // namespace kv

#else

namespace kv {

VectorRow vectorPackRow(Rop, VectorUse) { return nullptr; }
VectorRow vectorUnpackRow(Rop, VectorUse) { return nullptr; }
VectorRow vectorExpandRow(Rop, VectorUse) { return nullptr; }
VectorRow vectorCubeRow(Rop, VectorUse) { return nullptr; }

}  // namespace kv

#endif
