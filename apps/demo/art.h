// The game's pictures, drawn by the program with the host's graphics when
// the game starts: ship, rocks, saucers, shots, explosions, crystals, text
// and the two star-field backdrops. Pure white (0xFFFFFF) is transparent in
// sprite pictures, so no sprite colour is white; the colours are levels of
// 0x33 per channel, which every surface depth shows without change.
#pragma once

#include <string>

#include "host/host.h"

namespace demo {

inline constexpr int kHeadings = 16;  // ship directions, clockwise from up
inline constexpr int kRockSizes = 3;  // big, medium, small
inline constexpr int kRockShapes = 2;
inline constexpr int kRockFrames = 8;  // rotation steps
inline constexpr int kBlastFrames = 8;
inline constexpr int kCrystalFrames = 4;
inline constexpr int kSaucerFrames = 3;
inline constexpr int kSectors = 2;

// Pixel sizes of the sprite pictures.
inline constexpr int kShipSize = 32;
inline constexpr int kRockPixels[kRockSizes] = {48, 32, 16};
inline constexpr int kSaucerWidth = 40, kSaucerHeight = 24;
inline constexpr int kBulletSize = 6, kShotSize = 8;
inline constexpr int kBlastSize = 48;
inline constexpr int kCrystalSize = 16;
inline constexpr int kStationSize = 48;
inline constexpr int kBackdropSize = 256;

// Every picture holds one lock of the Art that made it, until release().
struct Art {
  HostObject ship[kHeadings]{};
  HostObject shipThrust[kHeadings]{};
  HostObject shipWarp[kHeadings]{};
  HostObject shipIcon = nullptr;
  HostObject rock[kRockSizes][kRockShapes][kRockFrames]{};
  HostObject saucer[kSaucerFrames]{};
  HostObject bullet = nullptr;
  HostObject shot = nullptr;
  HostObject blast[kBlastFrames]{};
  HostObject crystal[kCrystalFrames]{};
  HostObject digit[10]{};
  HostObject scoreLabel = nullptr;
  HostObject gameOver = nullptr;
  HostObject hyperspace = nullptr;
  HostObject station[2]{};  // lights off, on; drawn into tiles
  HostObject backdrop[kSectors]{};

  void make(host::Runtime& rt);
  void release(host::Runtime& rt);
  int pictureCount() const;
};

// A picture of `text` (digits, space and the capitals the game writes) in
// the 5 x 7 font at `scale`, with a black shadow; the caller holds its lock.
HostObject textPicture(host::Runtime& rt, const std::string& text, int scale, host::Color color);

}  // namespace demo
