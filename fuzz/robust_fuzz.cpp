// libFuzzer target: each input is a sequence of application calls in the
// random tester's encoding (tests/support/robust_actions.h), run on a fresh
// host with the plugin's code linked in. A broken invariant, a leak at the
// end, a host abort or a sanitizer report is a crash that libFuzzer keeps.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bitmap/surface_bitmap.h"
#include "host/host.h"
#include "platform/device.h"
#include "tests/support/robust_actions.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

// Huge controls ask for memory that may not be there: the stand-in's GDI
// must see the failure, not the allocator stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// An undefined-behaviour report ends in abort(), whose signal names the seed
// and step that caused it.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace {

[[noreturn]] void fail(const char* when, const std::vector<std::string>& broken, const std::string& trail) {
  fprintf(stderr, "robust_fuzz: invariants broken %s:\n", when);
  for (const std::string& line : broken) fprintf(stderr, "  %s\n", line.c_str());
  if (!trail.empty()) fprintf(stderr, "calls of that step:\n%s", trail.c_str());
  abort();
}

#ifdef KV_FUZZ_PLANTED_FAULT
// The scratch build of crash_file_test.sh only: two inputs of its own crash
// once the world has started (where the tester's reporting, if it were
// installed, would stand in libFuzzer's way), one by a sanitizer report and
// one by abort(), as a host error ends.
void plantedFault(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input == "planted heap overflow") {
    volatile char* bytes = new char[8];
    bytes[8] = 1;
    delete[] bytes;
  }
  if (input == "planted abort") abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  robust::resetDevice();
  const int gdiAtStart = kvLiveGdiObjects();
  const int dcsAtStart = kvLiveDCs();
  // The first byte chooses the kind of host; the rest are the calls.
  host::Settings settings;
  if (size > 0) {
    robust::hostKind(data[0], &settings);
    ++data;
    --size;
  }
  {
    host::Runtime runtime(settings);
    // The library's tile canvas belonged to the last input's host.
    sTilePic = nullptr;
    sTilePicDepth = -1;
    runtime.loadEntry(&KOVAPluginMain);
    robust::BufferBytes bytes(data, size);
    robust::World world(runtime, bytes);
    world.start();
#ifdef KV_FUZZ_PLANTED_FAULT
    plantedFault(data, size);
#endif
    std::vector<std::string> broken = world.check();
    if (!broken.empty()) fail("at the start", broken, world.trail());
    uint64_t step = 0;
    while (world.step()) {
      ++step;
      broken = world.check();
      if (!broken.empty()) fail(("after step " + std::to_string(step)).c_str(), broken, world.trail());
    }
    world.finish();
    broken = world.checkFinished();
    if (!broken.empty()) fail("after everything was closed", broken, "");
  }
  if (kvLiveGdiObjects() != gdiAtStart || kvLiveDCs() != dcsAtStart)
    fail("after the host went", {"GDI objects or memory DCs are left"}, "");
  robust::resetDevice();
  return 0;
}
