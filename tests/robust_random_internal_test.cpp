// Seeded random application behaviour: sprites made, moved, re-prioritised,
// regrouped, given pictures, closed and moved between surfaces; surface
// properties written with ordinary and extreme values; Scroll, Update, Run,
// PaintTile and KeyTest called at the top level and from inside NextFrame,
// PaintTile, Collision and posted messages. After every step the records
// must be consistent and every lock and GDI object accounted for; at the end
// of each sequence, with everything closed, nothing may be left.
//
// A failure names the seed and step. To rerun one sequence alone:
//   ROBUST_SEED=<seed> ROBUST_STEPS=<steps> robust_random_internal_test
// and ROBUST_SEEDS=<n> runs the seeds 1 to n (longer searches).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bitmap/surface_bitmap.h"
#include "support/fixture.h"
#include "tests/support/robust_actions.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

// A tester that makes huge controls asks for memory that may not be there
// (a 32-bit process): the stand-in's GDI must see the failure, not the
// sanitizer's allocator stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr uint64_t kSeeds = 20;
constexpr int kSteps = 400;

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  return text && *text ? strtoull(text, nullptr, 10) : fallback;
}

std::string lines(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "  " + s + "\n";
  return out;
}

class RobustRandom : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }
  // The library's tile canvas belonged to the last test's host.
  void SetUp() override {
    sTilePic = nullptr;
    sTilePicDepth = -1;
    Fixture::SetUp();
  }

  // Runs one sequence; false when it failed (the failure is reported).
  bool runSequence(uint64_t seed, int steps, uint64_t& actions) {
    robust::SeededBytes bytes(seed);
    robust::World world(rt(), bytes);
    robust::setCrashContext("seed " + std::to_string(seed) + " at the start");
    world.start();
    const std::string rerun = "rerun: ROBUST_SEED=" + std::to_string(seed) + " ROBUST_STEPS=";
    std::vector<std::string> broken = world.check();
    if (!broken.empty()) {
      ADD_FAILURE() << "seed " << seed << ", at the start:\n" << lines(broken) << world.trail();
      return false;
    }
    for (int step = 1; step <= steps; ++step) {
      robust::setCrashContext("seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + rerun +
                              std::to_string(step) + ")");
      world.step();
      broken = world.check();
      if (!broken.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << " (" << rerun << step << "):\n"
                      << lines(broken) << "calls of that step:\n"
                      << world.trail();
        return false;
      }
    }
    robust::setCrashContext("seed " + std::to_string(seed) + " while closing everything");
    world.finish();
    broken = world.checkFinished();
    actions += world.actions();
    if (!broken.empty()) {
      ADD_FAILURE() << "seed " << seed << " after " << steps << " steps, everything closed (" << rerun << steps
                    << "):\n"
                    << lines(broken);
      return false;
    }
    return true;
  }
};

TEST_F(RobustRandom, EverySequenceKeepsTheRecordsAndLocksConsistent) {
  const uint64_t only = envNumber("ROBUST_SEED", 0);
  const int steps = int(envNumber("ROBUST_STEPS", kSteps));
  const uint64_t first = only ? only : 1;
  const uint64_t last = only ? only : envNumber("ROBUST_SEEDS", kSeeds);
  uint64_t actions = 0;
  const auto began = std::chrono::steady_clock::now();
  uint64_t seed = first;
  // After a failure the host may hold what the broken sequence left.
  while (seed <= last && runSequence(seed, steps, actions)) ++seed;
  robust::setCrashContext("");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const uint64_t sequences = std::min(seed, last + 1) - first;
  const uint64_t total = sequences * uint64_t(steps);
  printf("robust: %llu sequences, %llu steps, %llu calls in %.2f s: %.0f steps/s\n",
         static_cast<unsigned long long>(sequences), static_cast<unsigned long long>(total),
         static_cast<unsigned long long>(actions), seconds, double(total) / seconds);
}

}  // namespace
