/*
 * Picks the widest set the processor reports, Avx2 before Sse2; Plain needs no check, so a choice
 * always remains.
 */
#include "plugin/vector_sets.h"

#include "raster/cpu_features.h"

bool canUse(VectorSet set) noexcept {
  return set == VectorSet::Plain || kv::cpuHas(set == VectorSet::Sse2 ? kv::CpuFeature::Sse2 : kv::CpuFeature::Avx2);
}

VectorSet bestVectorSet() noexcept {
  return canUse(VectorSet::Avx2) ? VectorSet::Avx2 : canUse(VectorSet::Sse2) ? VectorSet::Sse2 : VectorSet::Plain;
}
