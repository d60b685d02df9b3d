// kv-demo: the game run headless, the same frames on every machine.
//   kv-demo [--frames N] [--depth D] [--out DIR]

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "apps/demo/game.h"

namespace {

// Prints to stderr and returns 2, which main passes on as the exit code for bad arguments; the
// help option ignores it and exits with 0.
int usage(const char* why) {
  fprintf(stderr, "kv-demo: %s\nusage: kv-demo [--frames N] [--depth 8|16|32] [--out DIR]\n", why);
  return 2;
}

// Accepts a decimal from 0 to 1000000 and leaves out untouched otherwise. Empty text is refused,
// and so is "12x", where strtol stops at the x. A value too large for long is clamped by strtol
// and then fails the upper limit, which also makes the cast to int lossless.
bool number(const char* text, int& out) {
  char* end = nullptr;
  const long v = strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 1000000) return false;
  out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  demo::HeadlessOptions options;
  options.progress = &std::cout;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Null for the last argument. The help options are tested before this is checked, as they take
    // no value.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
      usage("the scripted space game, headless; writes DIR/demo.gif and DIR/demo.png");
      return 0;
    }
    // The option's name has not been looked at yet, hence a message that covers both cases.
    if (!value) return usage((std::string(arg) + " needs a value or is unknown").c_str());
    // Steps onto the value, so the loop's own increment moves to the next option.
    ++i;
    if (!strcmp(arg, "--frames")) {
      if (!number(value, options.frames) || options.frames < 30) return usage("--frames takes a number of at least 30");
    } else if (!strcmp(arg, "--depth")) {
      if (!number(value, options.depth) || (options.depth != 8 && options.depth != 16 && options.depth != 32))
        return usage("--depth takes 8, 16 or 32");
    } else if (!strcmp(arg, "--out")) {
      options.outDir = value;
    } else {
      return usage((std::string("unknown option ") + arg).c_str());
    }
  }
  std::cout << "kv-demo: " << options.frames << " frames at depth " << options.depth << ", writing to "
            << options.outDir << "/" << std::endl;
  const demo::HeadlessResult result = demo::runHeadless(options);
  std::cout << demo::summary(options, result);
  // Exit codes: 0 for a clean run or help, 1 when the run reported problems, 2 for bad arguments.
  return result.game.problems.empty() ? 0 : 1;
}
