// The headless pilot: a fixed sequence of held keys, pressed and released
// through the stand-in's keyboard as a person at the machine would. It
// repeats every period() frames, so a run of any length has input.
#pragma once

namespace demo {

class KeyScript {
 public:
  // Presses and releases keys so that exactly the keys the script holds at
  // `frame` (counted from 1) are down.
  void apply(int frame);
  // Releases every key the script holds.
  void releaseAll();
  static int period();

 private:
  unsigned held_ = 0;  // bit i: key i of the script's key list
};

}  // namespace demo
