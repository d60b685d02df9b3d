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
// and ROBUST_SEEDS=<n> runs the seeds 1 to n (longer searches); ROBUST_TRAIL=1
// prints the calls of every step.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "bitmap/surface_bitmap.h"
#include "support/fixture.h"
#include "support/windows_skip.h"
#include "tests/support/plugin_switches.h"
#include "tests/support/robust_actions.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

// A tester that makes huge controls asks for memory that may not be there
// (a 32-bit process): the stand-in's GDI must see the failure, not the
// sanitizer's allocator stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// An undefined-behaviour report ends in abort(), whose signal names the seed
// and step that caused it.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace {

constexpr uint64_t kSeeds = 16;
constexpr int kSteps = 500;

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  return text && *text ? strtoull(text, nullptr, 10) : fallback;
}

std::string lines(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "  " + s + "\n";
  return out;
}

// One sequence per test, each on a host of its own.
class RobustRandom : public kvtest::Fixture, public ::testing::WithParamInterface<uint64_t> {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }
  void configure(host::Settings& settings) override { robust::hostKind(GetParam(), &settings); }
  // The library's tile canvas belonged to the last test's host.
  const kvtest::ForgetTileCanvas forgetTileCanvas_;
  void TearDown() override {
    robust::setCrashContext("");
    Fixture::TearDown();
  }
};

TEST_P(RobustRandom, KeepsTheRecordsAndLocksConsistent) {
  KV_NEEDS_DEVICE();  // the driven clock, injected faults and the GDI census
  const uint64_t seed = GetParam();
  const int steps = int(envNumber("ROBUST_STEPS", kSteps));
  const bool trail = envNumber("ROBUST_TRAIL", 0) != 0;
  const std::string name = "seed " + std::to_string(seed) + " (" + robust::hostKind(seed, nullptr) + ")";
  const std::string rerun = "rerun: ROBUST_SEED=" + std::to_string(seed) + " ROBUST_STEPS=";
  const auto began = std::chrono::steady_clock::now();
  robust::SeededBytes bytes(seed);
  robust::World world(rt(), bytes);
  robust::setCrashContext(name + " at the start");
  world.start();
  std::vector<std::string> broken = world.check();
  ASSERT_TRUE(broken.empty()) << name << ", at the start:\n" << lines(broken) << world.trail();
  for (int step = 1; step <= steps; ++step) {
    robust::setCrashContext(name + " step " + std::to_string(step) + " (" + rerun + std::to_string(step) + ")");
    world.step();
    if (trail) printf("step %d:\n%s", step, world.trail().c_str());
    broken = world.check();
    ASSERT_TRUE(broken.empty()) << name << " step " << step << " (" << rerun << step << "):\n"
                                << lines(broken) << "calls of that step:\n"
                                << world.trail();
  }
  robust::setCrashContext(name + " while closing everything");
  world.finish();
  broken = world.checkFinished();
  EXPECT_TRUE(broken.empty()) << name << " after " << steps << " steps, everything closed (" << rerun << steps << "):\n"
                              << lines(broken);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  printf("robust: %s: %d steps, %llu calls in %.2f s (%.0f steps/s); %s\n", name.c_str(), steps,
         static_cast<unsigned long long>(world.actions()), seconds, steps / seconds, world.eventCounts().c_str());
}

// ROBUST_SEED=<s> runs that seed alone; ROBUST_SEEDS=<n> the seeds 1 to n.
uint64_t firstSeed() { return envNumber("ROBUST_SEED", 1); }
uint64_t lastSeed() {
  const uint64_t only = envNumber("ROBUST_SEED", 0);
  return only ? only : envNumber("ROBUST_SEEDS", kSeeds);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RobustRandom, ::testing::Range(firstSeed(), lastSeed() + 1),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return "seed" + std::to_string(info.param);
                         });

}  // namespace
