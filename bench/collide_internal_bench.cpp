// One collision pass over the C1 scenes: n circle sprites of 32 x 32 in a
// 2000 x 2000 world, each in a group of its own. Before timing, the pair
// counts of frame 0 and summed over the scene's frames are checked against
// the expected values; a mismatch fails the benchmark and the program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "collide/collision_manager.h"
#include "host/host.h"
#include "surface/surface.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

constexpr int32_t kSize = 32;
constexpr int32_t kBound = 2000 - kSize;  // xmax = ymax

bool gFailed = false;

void fail(benchmark::State& state, const std::string& why) {
  gFailed = true;
  state.SkipWithError(why.c_str());
}

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  int32_t next(uint32_t n) {
    s_ = 1664525u * s_ + 1013904223u;
    return int32_t((s_ >> 8) % n);
  }

 private:
  uint32_t s_;
};

struct Mover {
  HostObject sprite;
  int32_t x, y, vx, vy;
};

void step(int32_t& p, int32_t& v) {
  p += v;
  if (p < 0) {
    p = -p;
    v = -v;
  } else if (p > kBound) {
    p = 2 * kBound - p;
    v = -v;
  }
}

// The eight circle pictures: opaque inside the radius-15 circle, black on
// the diagonal, else the picture's colour; white (transparent) outside.
std::vector<HostObject> circles(host::Runtime& rt) {
  const host::Color colors[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFF9900, 0x9900FF};
  std::vector<HostObject> pictures;
  for (host::Color c : colors) {
    HostObject p = rt.newPicture(kSize, kSize, 32);
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool opaque = (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 900;
        rt.setPicturePixel(p, x, y, !opaque ? 0xFFFFFF : x == y ? 0x000000 : c);
      }
    }
    pictures.push_back(p);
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
    rt.onCollision(control, [&](HostObject, HostObject, HostObject) { ++pairs; });
  });
  const std::vector<HostObject> pictures = circles(rt);

  Lcg random(uint32_t(state.range(1)));
  std::vector<Mover> movers;
  for (int32_t i = 0; i < n; ++i) {
    Mover m;
    m.x = random.next(kBound + 1);
    m.y = random.next(kBound + 1);
    m.vx = random.next(3) + 1;
    if (random.next(2) == 1) m.vx = -m.vx;
    m.vy = random.next(3) + 1;
    if (random.next(2) == 1) m.vy = -m.vy;
    m.sprite = rt.callObject(surface, "NewSprite",
                             {reinterpret_cast<intptr_t>(pictures[size_t(i % 8)]), m.x, m.y});
    rt.set(m.sprite, "Priority", i);
    rt.set(m.sprite, "Group", i + 1);
    movers.push_back(m);
  }

  SurfaceData* data = surfaceDataOf(surface);
  CollisionManager* manager = data->collisions;
  auto handler = reinterpret_cast<CollisionHandler>(surfaceEventHandler(data, kEventCollision));
  if (!manager || !handler || manager->members.count != uint32_t(n)) {
    fail(state, "the surface has no collision manager with every sprite as a member");
    return;
  }

  int64_t summed = 0, atFrame0 = -1;
  std::vector<Mover> start = movers;
  for (int32_t f = 0; f < frames; ++f) {
    pairs = 0;
    manager->runPass(handler);
    if (f == 0) atFrame0 = pairs;
    summed += pairs;
    for (Mover& m : movers) {
      step(m.x, m.vx);
      step(m.y, m.vy);
      rt.set(m.sprite, "X", m.x);
      rt.set(m.sprite, "Y", m.y);
    }
  }
  if (atFrame0 != firstPairs || summed != allPairs) {
    const std::string why = "pairs " + std::to_string(atFrame0) + " at frame 0 (expected " +
                            std::to_string(firstPairs) + "), " + std::to_string(summed) + " over " +
                            std::to_string(frames) + " frames (expected " + std::to_string(allPairs) + ")";
    fail(state, why);
    return;
  }

  for (const Mover& m : start) {
    rt.set(m.sprite, "X", m.x);
    rt.set(m.sprite, "Y", m.y);
  }
  for (auto _ : state) {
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

BENCHMARK(collisionPass)
    ->Name("C1-300/pass")
    ->Args({300, 4, 20, 21, 516})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(collisionPass)
    ->Name("C1-1000/pass")
    ->Args({1000, 5, 10, 366, 3586})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return gFailed ? 1 : 0;
}
