// The SSSE3 kernels, built for that instruction set function by function and
// handed out only when the processor reports it.
#include "platform/blit_vector.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KV_SSSE3 __attribute__((target("ssse3")))

namespace kv {

namespace {

KV_SSSE3 inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Combines 16 bytes of pixels into the destination.
template <Rop R>
KV_SSSE3 inline void put(uint8_t* p, __m128i s) {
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

bool haveSsse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

}  // namespace

VectorRow vectorPackRow(Rop rop) {
  static constexpr VectorRow kRows[kRops] = {&packRow<Rop::Copy>, &packRow<Rop::And>, &packRow<Rop::Paint>,
                                             &packRow<Rop::NotCopy>};
  return haveSsse3() ? kRows[static_cast<int>(rop)] : nullptr;
}

VectorRow vectorUnpackRow(Rop rop) {
  static constexpr VectorRow kRows[kRops] = {&unpackRow<Rop::Copy>, &unpackRow<Rop::And>, &unpackRow<Rop::Paint>,
                                             &unpackRow<Rop::NotCopy>};
  return haveSsse3() ? kRows[static_cast<int>(rop)] : nullptr;
}

}  // namespace kv

#else

namespace kv {

VectorRow vectorPackRow(Rop) { return nullptr; }
VectorRow vectorUnpackRow(Rop) { return nullptr; }

}  // namespace kv

#endif
