/*
 * Answers which vector instruction sets this processor can run and picks the widest of them. On
 * x86 the processor is asked once and the answers are kept; on other processors only the plain
 * loops are allowed.
 */
#include "plugin/vector_sets.h"

bool canUse(VectorSet set) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  // Function statics are set on the first call only, so later calls cost two loads and no new
  // query.
  static const bool sse2 = __builtin_cpu_supports("sse2"), avx2 = __builtin_cpu_supports("avx2");
  return set == VectorSet::Plain || (set == VectorSet::Sse2 ? sse2 : avx2);
#else
  return set == VectorSet::Plain;
#endif
}

VectorSet bestVectorSet() noexcept {
  return canUse(VectorSet::Avx2) ? VectorSet::Avx2 : canUse(VectorSet::Sse2) ? VectorSet::Sse2 : VectorSet::Plain;
}
