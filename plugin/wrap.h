// Two's-complement arithmetic that wraps, without signed overflow: positions,
// scroll sums and tick sums wrap in 32 bits, and some rectangle arithmetic
// is done in 16 bits on purpose.
#pragma once

#include <stdint.h>

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t neg32(int32_t a) { return int32_t(0u - uint32_t(a)); }

inline int16_t lo16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
inline int16_t add16(int32_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) + uint32_t(b))); }
inline int16_t sub16(int32_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) - uint32_t(b))); }
