/*
 * Turns the Windows keyboard state into a 256-bit map indexed by host key code, kept in the
 * surface, and answers single-key questions from it. keySnapshot rebuilds the map through
 * kKeyTable, and surfaceKeyTest reads one bit of it.
 */
#include "surface/keyboard.h"

#include <string.h>

#include "surface/surface.h"

// Host key code, Windows virtual key; used in this order, duplicates included.
const KeyTableEntry kKeyTable[101] = {
    {53, 27},   {122, 112}, {120, 113}, {99, 114},  {118, 115}, {96, 116},  {97, 117},  {98, 118}, {100, 119},
    {101, 120}, {109, 121}, {103, 122}, {111, 123}, {105, 124}, {107, 125}, {113, 126}, {50, 96},  {18, 49},
    {19, 50},   {20, 51},   {21, 52},   {23, 53},   {22, 54},   {26, 55},   {28, 56},   {25, 57},  {29, 48},
    {27, 45},   {24, 61},   {49, 32},   {27, 189},  {24, 187},  {51, 8},    {48, 9},    {12, 81},  {13, 87},
    {14, 69},   {15, 82},   {17, 84},   {16, 89},   {32, 85},   {34, 73},   {31, 79},   {35, 80},  {33, 219},
    {30, 221},  {42, 220},  {57, 20},   {0, 65},    {1, 83},    {2, 68},    {3, 70},    {5, 71},   {4, 72},
    {38, 74},   {40, 75},   {37, 76},   {41, 186},  {39, 222},  {36, 13},   {56, 16},   {6, 90},   {7, 88},
    {8, 67},    {9, 86},    {11, 66},   {45, 78},   {46, 77},   {43, 188},  {47, 190},  {44, 191}, {59, 17},
    {58, 18},   {49, 32},   {126, 38},  {125, 40},  {123, 37},  {124, 39},  {114, 45},  {115, 36}, {116, 34},
    {117, 46},  {119, 35},  {121, 34},  {71, 144},  {75, 111},  {67, 106},  {89, 103},  {91, 104}, {92, 105},
    {78, 109},  {86, 100},  {87, 101},  {88, 102},  {69, 107},  {83, 97},   {84, 98},   {85, 99},  {76, 13},
    {82, 96},   {65, 110},
};

void keySnapshot(SurfaceData* surface) {
  // Cleared first because the loop below just sets bits; without this a released key would stay
  // down.
  memset(surface->keyMap, 0, sizeof surface->keyMap);
  BYTE state[256];
  if (!GetKeyboardState(state)) memset(state, 0, sizeof state);
  for (const KeyTableEntry& e : kKeyTable) {
    // The high bit of a state byte means the key is down. Host key 53 (virtual key 27) sets bit 5
    // of byte 6. Bits are ORed in, so a host key with two entries, such as 27 (45 and 189), is
    // down when either one is.
    if (state[e.virtualKey] & 0x80) surface->keyMap[e.hostKey >> 3] |= uint8_t(1u << (e.hostKey & 7));
  }
}

extern "C" bool surfaceKeyTest(HostObject control, int32_t keyCode) {
  SurfaceData* surface = surfaceDataOf(control);
  // Codes outside the 256-bit snapshot have no key.
  if (keyCode < 0 || keyCode > 255) return false;
  // While running is set the stored map answers, so tests made between two snapshots agree.
  if (!surface->running) keySnapshot(surface);
  return (surface->keyMap[keyCode >> 3] >> (keyCode & 7)) & 1;
}
