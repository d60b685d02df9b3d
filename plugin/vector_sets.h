// The vector instruction sets that some of the library's loops are built
// for, each inside functions made for it: which ones the processor has, and
// the best of them. Tests choose each in turn, as every set gives the same
// answers.
#pragma once

enum class VectorSet { Plain, Sse2, Avx2 };

bool canUse(VectorSet set) noexcept;
VectorSet bestVectorSet() noexcept;
