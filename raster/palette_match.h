// The nearest entry of an 8-bit colour table for every 5-5-5 colour: the
// lookup behind every conversion to 8 bits. Made once per distinct table
// and shared by the bitmaps that carry it.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>

namespace kv {

struct PaletteMatch {
  std::array<uint32_t, 256> colors{};  // 0x00RRGGBB
  // Index of the entry of least squared RGB distance to ((k << 3) + 4) per
  // channel, the first index winning ties; indexed by the 5-5-5 value.
  std::array<uint8_t, 32768> nearest{};
};

// The match for `colors`, from the cache when a bitmap with the same table
// asked before; null when no memory can be had.
std::shared_ptr<const PaletteMatch> paletteMatchFor(const std::array<uint32_t, 256>& colors);

}  // namespace kv
