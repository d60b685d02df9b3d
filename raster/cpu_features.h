// Which vector instructions the processor has, asked once: the one place
// where the raster core's kernels and the library's other vector loops
// learn it.
#pragma once

namespace kv {

enum class CpuFeature { Sse2, Ssse3, Avx2 };

// False for every feature off x86.
bool cpuHas(CpuFeature feature) noexcept;

}  // namespace kv
