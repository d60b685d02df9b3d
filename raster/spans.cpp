#include "raster/spans.h"

#include <string.h>

#include <array>
#include <utility>

#include "raster/cpu_features.h"

#define KV_ROW [[gnu::always_inline]] inline

#if defined(__x86_64__) || defined(__i386__)
#define KV_HAVE_AVX2_KERNELS 1
#define KV_AVX2 __attribute__((target("avx2")))
#endif

namespace kv {

namespace {

// The compiler's vector types: the operators below give SSE2 or AVX
// instructions, or plain words where the target has neither.
typedef uint8_t V16 __attribute__((vector_size(16)));
typedef uint8_t V32 __attribute__((vector_size(32)));

// One piece of type T (bytes, a word or a vector), combined into the
// destination; memcpy makes the unaligned loads and stores.
template <Rop R, class T>
KV_ROW void piece(uint8_t* d, const uint8_t* s) {
  T v;
  memcpy(&v, s, sizeof v);
  if constexpr (R == Rop::And || R == Rop::Paint) {
    T o;
    memcpy(&o, d, sizeof o);
    v = static_cast<T>(R == Rop::And ? o & v : o | v);
  } else if constexpr (R == Rop::NotCopy) {
    v = static_cast<T>(~v);
  }
  memcpy(d, &v, sizeof v);
}

// The last n < 32 bytes of a row, in pieces of 16, 8, 4, 2 and 1 bytes.
template <Rop R>
KV_ROW void rest(uint8_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
  if (n & 16) {
    piece<R, V16>(d, s);
    i = 16;
  }
  if (n & 8) {
    piece<R, uint64_t>(d + i, s + i);
    i += 8;
  }
  if (n & 4) {
    piece<R, uint32_t>(d + i, s + i);
    i += 4;
  }
  if (n & 2) {
    piece<R, uint16_t>(d + i, s + i);
    i += 2;
  }
  if (n & 1) piece<R, uint8_t>(d + i, s + i);
}

constexpr int kAny = -1;

// N whole pieces of V a row (kAny: as many as fit), then, with Tail, the
// rest in smaller ones.
template <Rop R, class V, int N, bool Tail>
KV_ROW void eachSpan(uint8_t* d, const uint8_t* s, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows) {
  constexpr size_t W = sizeof(V);
  for (int k = rows; k > 0; --k, d += dstPitch, s += srcPitch) {
    size_t i = 0;
    if constexpr (N == kAny) {
      for (; i + W <= len; i += W) piece<R, V>(d + i, s + i);
    } else {
      for (; i < W * N; i += W) piece<R, V>(d + i, s + i);
    }
    if constexpr (Tail) rest<R>(d + i, s + i, len - i);
  }
}

template <Rop R, int N, bool Tail>
struct Spans16 {
  static int run(uint8_t* d, const uint8_t* s, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows) {
    eachSpan<R, V16, N, Tail>(d, s, dstPitch, srcPitch, len, rows);
    return 1;
  }
};

#ifdef KV_HAVE_AVX2_KERNELS
template <Rop R, int N, bool Tail>
struct Spans32 {
  KV_AVX2 static int run(uint8_t* d, const uint8_t* s, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows) {
    eachSpan<R, V32, N, Tail>(d, s, dstPitch, srcPitch, len, rows);
    return 1;
  }
};
#endif

}  // namespace

// Long rows copied by the C library, which aligns its stores.
int copyLongRows(uint8_t* d, const uint8_t* s, ptrdiff_t dstPitch, ptrdiff_t srcPitch, size_t len, int rows) {
  for (int k = rows; k > 0; --k, d += dstPitch, s += srcPitch) memcpy(d, s, len);
  return 1;
}

namespace {

// Routines for 0 .. U - 1 whole pieces, then for any number.
template <template <Rop, int, bool> class K, int U, Rop R, bool Tail, int... N>
constexpr std::array<SpanFn, sizeof...(N)> spansOf(std::integer_sequence<int, N...>) {
  return {&K<R, (N < U ? N : kAny), Tail>::run...};
}

template <template <Rop, int, bool> class K, int U, Rop R>
constexpr std::array<std::array<SpanFn, SpanTable::kEntries>, 2> rowFor() {
  using Entries = std::make_integer_sequence<int, SpanTable::kEntries>;
  return {spansOf<K, U, R, false>(Entries()), spansOf<K, U, R, true>(Entries())};
}

template <template <Rop, int, bool> class K, int U>
constexpr std::array<std::array<std::array<SpanFn, SpanTable::kEntries>, 2>, kRops> routinesOf() {
  return {rowFor<K, U, Rop::Copy>(), rowFor<K, U, Rop::And>(), rowFor<K, U, Rop::Paint>(),
          rowFor<K, U, Rop::NotCopy>()};
}

#ifdef KV_HAVE_AVX2_KERNELS
constexpr SpanTable kAvx2Spans = {routinesOf<Spans32, 5>()};
#endif

}  // namespace

const SpanTable kNarrowSpans = {routinesOf<Spans16, 9>()};

#ifdef KV_HAVE_AVX2_KERNELS
// Chosen once, as the library loads.
const SpanTable* const kWideSpans = cpuHas(CpuFeature::Avx2) ? &kAvx2Spans : nullptr;
#else
const SpanTable* const kWideSpans = nullptr;
#endif

}  // namespace kv
