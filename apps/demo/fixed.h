// Integer maths for the game: angles, square roots and a seeded generator.
// Everything that decides a pixel is integer arithmetic, so the game draws
// the same frames on every machine and at every pointer width.
#pragma once

#include <stdint.h>

namespace demo {

// A full turn is 64 angle steps; results are scaled by 1024.
inline int sin64(int angle) {
  static const int kQuarter[17] = {0,   100, 200, 297, 392, 483,  569,  650, 724,
                                   792, 851, 903, 946, 980, 1004, 1019, 1024};
  const int a = angle & 63;
  if (a <= 16) return kQuarter[a];
  if (a <= 32) return kQuarter[32 - a];
  if (a <= 48) return -kQuarter[a - 32];
  return -kQuarter[64 - a];
}
inline int cos64(int angle) { return sin64(angle + 16); }

// The largest r with r * r <= v (0 for v <= 0).
inline int isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0;
  for (int64_t bit = int64_t(1) << 40; bit; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return int(r);
}

// xorshift32: small, fast and the same everywhere. Two draws are never two
// arguments of one call, whose order of evaluation C++ leaves to the
// compiler; they go in separate statements or declarators, which run in order.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A value from lo to hi, both included.
  int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }

 private:
  uint32_t state_;
};

// A seed for a place: the same (a, b, salt) always gives the same value.
inline uint32_t mix(int32_t a, int32_t b, uint32_t salt) {
  uint32_t h = uint32_t(a) * 0x9E3779B1u ^ (uint32_t(b) + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h ? h : 1;
}

}  // namespace demo
