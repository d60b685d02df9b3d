#include "apps/demo/script.h"

#include "platform/device.h"

namespace demo {
namespace {

// The keys the script uses, as Windows virtual keys.
constexpr int kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_SPACE};
constexpr unsigned L = 1, R = 2, U = 4, D = 8, F = 16;

struct Step {
  int from;       // first frame of the step within the period
  unsigned keys;  // held from `from` until the next step
};

constexpr int kPeriod = 600;
// A patrol: four sides of a square turning right, three turning left,
// thrusting, coasting, turning and braking, the gun firing throughout.
constexpr Step kSteps[] = {
    {1, 0},       {8, U | F},   {48, F},  {64, R | F},  {76, D | F},  {86, U | F},  {126, F}, {142, R | F},
    {154, D | F}, {164, U | F}, {204, F}, {220, R | F}, {232, D | F}, {242, U | F}, {282, F}, {298, R | F},
    {310, D | F}, {320, U | F}, {360, F}, {376, L | F}, {388, D | F}, {398, U | F}, {438, F}, {454, L | F},
    {466, D | F}, {476, U | F}, {516, F}, {532, L | F}, {544, D | F}, {554, F},     {584, 0},
};

}  // namespace

int KeyScript::period() { return kPeriod; }

void KeyScript::apply(int frame) {
  const int local = (frame - 1) % kPeriod + 1;
  unsigned want = 0;
  for (const Step& s : kSteps)
    if (s.from <= local) want = s.keys;
  for (int i = 0; i < int(sizeof(kKeys) / sizeof(kKeys[0])); ++i) {
    const unsigned bit = 1u << i;
    if ((want & bit) && !(held_ & bit)) kvKeyDown(kKeys[i]);
    if (!(want & bit) && (held_ & bit)) kvKeyUp(kKeys[i]);
  }
  held_ = want;
}

void KeyScript::releaseAll() {
  for (int i = 0; i < int(sizeof(kKeys) / sizeof(kKeys[0])); ++i)
    if (held_ & (1u << i)) kvKeyUp(kKeys[i]);
  held_ = 0;
}

}  // namespace demo
