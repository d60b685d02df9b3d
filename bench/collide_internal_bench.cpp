// One collision pass over the C1 scenes: n circle sprites of 32 x 32 in a
// 2000 x 2000 world, each in a group of its own. Before timing, the pair
// counts of frame 0 and summed over the scene's frames are checked against
// the expected values; a mismatch fails the benchmark and the program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/scene_model.h"
#include "collide/collision_manager.h"
#include "host/host.h"
#include "surface/surface.h"

// Builds a sprite surface through the host runtime, then calls the surface's collision manager
// directly, so the timed loop leaves out window updates and sprite movement. The collision event
// handler adds to a counter that the benchmark resets before each pass. An untimed run over the
// scene's frames checks the totals first, then the sprites return to their starting positions for
// timing. Failures set a file-wide flag that main turns into the exit code.
extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

// Needed because SkipWithError marks only the benchmark run as failed; main reads this flag for
// the exit status.
bool gFailed = false;

// Doesn't stop the caller, which must return or leave the timing loop itself.
void fail(benchmark::State& state, const std::string& why) {
  gFailed = true;
  state.SkipWithError(why.c_str());
}

// The scenes' eight circle pictures.
std::vector<HostObject> circles(host::Runtime& rt) {
  std::vector<HostObject> pictures;
  for (int p = 0; p < 8; ++p) {
    HostObject picture = rt.newPicture(scenes::kSpriteSize, scenes::kSpriteSize, 32);
    for (int32_t y = 0; y < scenes::kSpriteSize; ++y)
      for (int32_t x = 0; x < scenes::kSpriteSize; ++x)
        rt.setPicturePixel(picture, x, y, scenes::packed(scenes::spritePixel(p, x, y)));
    pictures.push_back(picture);
  }
  return pictures;
}

// Args: sprites, seed, frames, pairs at frame 0, pairs summed over the frames.
void collisionPass(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const int32_t frames = int32_t(state.range(2));
  const int64_t firstPairs = state.range(3), allPairs = state.range(4);

  host::Runtime rt;
  rt.loadEntry(&KOVAPluginMain);
  int64_t pairs = 0;
  HostObject window = rt.newWindow(640, 480);
  HostObject surface = rt.addControl(window, "SpriteSurface", 0, 0, 640, 480, [&](HostObject control) {
    // Captures pairs by reference, so resetting the local variable restarts the count for the next
    // pass.
    rt.onCollision(control, [&](HostObject, HostObject, HostObject) { ++pairs; });
  });
  const std::vector<HostObject> pictures = circles(rt);

  const scenes::Scene* scene = nullptr;
  for (const scenes::Scene& c : scenes::allScenes())
    if (c.collision && c.sprites == n && c.seed == uint32_t(state.range(1))) scene = &c;
  if (!scene) {
    fail(state, "no collision scene with these arguments");
    return;
  }
  std::vector<scenes::Mover> movers = scenes::initialMovers(*scene);
  std::vector<HostObject> sprites;
  for (int32_t i = 0; i < n; ++i) {
    const scenes::Mover& m = movers[size_t(i)];
    HostObject sprite =
        rt.callObject(surface, "NewSprite", {reinterpret_cast<intptr_t>(pictures[size_t(i % 8)]), m.x, m.y});
    rt.set(sprite, "Priority", i);
    rt.set(sprite, "Group", i + 1);
    sprites.push_back(sprite);
  }

  SurfaceData* data = surfaceDataOf(surface);
  CollisionManager* manager = data->collisions;
  auto handler = reinterpret_cast<CollisionHandler>(surfaceEventHandler(data, kEventCollision));
  // Checked before any pass because runPass is called through this pointer, and a missing member
  // would change the pair counts.
  if (!manager || !handler || manager->members.count != uint32_t(n)) {
    fail(state, "the surface has no collision manager with every sprite as a member");
    return;
  }

  int64_t summed = 0, atFrame0 = -1;
  // stepAll changes movers in place, so the frame 0 positions are copied for the timed passes.
  const std::vector<scenes::Mover> start = movers;
  for (int32_t f = 0; f < frames; ++f) {
    pairs = 0;
    manager->runPass(handler);
    // With no frames, atFrame0 stays -1 and can't match a count of zero or more.
    if (f == 0) atFrame0 = pairs;
    summed += pairs;
    // Stepping after the pass means frame 0 is tested unmoved and frame f after f steps.
    scenes::stepAll(*scene, movers);
    for (size_t i = 0; i < movers.size(); ++i) {
      rt.set(sprites[i], "X", movers[i].x);
      rt.set(sprites[i], "Y", movers[i].y);
    }
  }
  if (atFrame0 != firstPairs || summed != allPairs) {
    const std::string why = "pairs " + std::to_string(atFrame0) + " at frame 0 (expected " +
                            std::to_string(firstPairs) + "), " + std::to_string(summed) + " over " +
                            std::to_string(frames) + " frames (expected " + std::to_string(allPairs) + ")";
    fail(state, why);
    return;
  }

  // Without this the timed passes would run on the layout left by the last step, where firstPairs
  // need not hold.
  for (size_t i = 0; i < start.size(); ++i) {
    rt.set(sprites[i], "X", start[i].x);
    rt.set(sprites[i], "Y", start[i].y);
  }
  for (auto _ : state) {
    // Without the reset, a second pass over 21 pairs would read 42 and fail.
    pairs = 0;
    manager->runPass(handler);
    if (pairs != firstPairs) {
      fail(state, "a timed pass found another pair count");
      break;
    }
  }
  state.counters["pairs"] = double(firstPairs);
  rt.closeWindow(window);
}

}  // namespace

// 300 sprites, seed 4, 20 frames, 21 pairs at frame 0 and 516 in total; sprites and seed must
// match a collision scene.
BENCHMARK(collisionPass)->Name("C1-300/pass")->Args({300, 4, 20, 21, 516})->Unit(benchmark::kMicrosecond);
BENCHMARK(collisionPass)->Name("C1-1000/pass")->Args({1000, 5, 10, 366, 3586})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // 1 means a failed check, 2 above means bad arguments.
  return gFailed ? 1 : 0;
}
