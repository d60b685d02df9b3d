#include "raster/cpu_features.h"

namespace kv {

bool cpuHas(CpuFeature feature) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  // The tables of kernels are chosen as the library loads, which may be
  // before the processor's features are read for the program: read them first.
  static const bool sse2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
  static const bool ssse3 = __builtin_cpu_supports("ssse3"), avx2 = __builtin_cpu_supports("avx2");
  switch (feature) {
    case CpuFeature::Sse2: return sse2;
    case CpuFeature::Ssse3: return ssse3;
    case CpuFeature::Avx2: return avx2;
  }
#endif
  (void)feature;
  return false;
}

}  // namespace kv
