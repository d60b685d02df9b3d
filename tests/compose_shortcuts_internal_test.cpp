// A composition draws a sprite that stands where it was drawn only over
// the parts of the screen it has written. That must give exactly the frames
// of drawing it whole, whatever the application does: equal priorities,
// priorities changed under sprites on screen, sprites attached from another
// surface, repainted tiles, scrolls, the ends of the 16-bit plane. So must
// making the erasures by one copy of the background when they leave nothing
// of the sprites on screen. Crowded scenes, and the seeded random
// applications of the robustness tests, run with the shortcuts and without,
// and every window and every screen buffer is compared after every step.
// The walks that touch only the sprites a composition changes, by the
// overlaps kept from the last one, must give what the walks over every
// sprite give: the same frames, the same copies to the window and the same
// state of every sprite.
//
// To look at one sequence: SHORTCUTS_SEED=<seed> SHORTCUTS_STEPS=<steps>.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap/surface_bitmap.h"
#include "compose/compose.h"
#include "compose/rect_cells.h"
#include "compose/reference_walks.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "support/fixture.h"
#include "support/windows_skip.h"
#include "tests/support/device_reset.h"
#include "tests/support/plugin_switches.h"
#include "tests/support/robust_actions.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

// Huge controls ask for memory that may not be there: the stand-in must see
// the failure, not the sanitizer's allocator stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  return text && *text ? strtoull(text, nullptr, 10) : fallback;
}

struct Frames {
  std::vector<std::vector<uint32_t>> pictures;  // after the start and after every step
  std::vector<std::string> trails;
  // Per frame, where known: the copies that reached the window, then every
  // sprite's drawn rectangle and flags.
  std::vector<std::vector<int64_t>> details;
  // Per frame, where known: the copies that reached the window alone.
  std::vector<std::vector<int64_t>> copies;
};

// How the compositions run: by the reference walks, every sprite decided
// and drawn whole; by the fast paths and the kept overlaps; by the fast
// paths walking every sprite.
enum class Walks { reference, touched, every };

struct UseWalks : kvtest::ComposeWalks {
  explicit UseWalks(Walks walks) : ComposeWalks(walks == Walks::reference, walks != Walks::every) {}
};

// One sequence on a host of its own, from a device in its first state.
Frames runSequence(uint64_t seed, int steps, Walks walks) {
  Frames run;
  const UseWalks use(walks);
  kvtest::resetStandInDevice();
  kvUseDrivenClock(1000, 1);
  const kvtest::ForgetTileCanvas forget;  // the library's tile canvas belonged to the last host
  {
    host::Settings settings;
    robust::hostKind(seed, &settings);
    host::Runtime rt(settings);
    rt.loadEntry(&KOVAPluginMain);
    robust::SeededBytes bytes(seed);
    robust::World world(rt, bytes);
    world.start();
    run.pictures.push_back(world.pictures());
    run.trails.push_back("the start");
    for (int step = 1; step <= steps; ++step) {
      world.step();
      run.pictures.push_back(world.pictures());
      run.trails.push_back("step " + std::to_string(step) + ", whose calls were:\n" + world.trail());
    }
    world.finish();
  }
  return run;
}

using host::Color;

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

// A surface (160 x 120 unless told) with a PaintTile handler, and pictures of ragged
// shapes (never white, some black), on a host of its own; each frame is
// recorded as the window's checksum and the screen buffer's hash.
struct Stage {
  Stage(uint32_t seed, int depth, Walks walks, int minSide, int sides, int width = 160, int height = 120)
      : use(walks), random(seed) {
    kvtest::resetStandInDevice();
    kvUseDrivenClock(1000, 1);
    rt = std::make_unique<host::Runtime>();
    rt->loadEntry(&KOVAPluginMain);
    for (int k = 0; k < 5; ++k) {
      const int w = minSide + below(sides), h = minSide + below(sides);
      HostObject p = rt->newPicture(w, h, 32);
      const Color color = Color(random() & 0xFFFFFF) & ~Color(0x010101);  // never white
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (below(4) != 0) rt->setPicturePixel(p, x, y, (x + y) % 5 ? color : 0);
      pictures.push_back(p);
    }
    window = rt->newWindow(width, height);
    surface = rt->addControl(window, "SpriteSurface", 0, 0, width, height, [&](HostObject c) {
      rt->onPaintTile(c, [&](HostObject, HostObject g, int32_t column, int32_t row) {
        rt->setForeColor(g, Color(0x203040 + 0x101010 * uint32_t((column * 3 + row) & 7)));
        rt->fillRect(g, 8, 8, 48, 48);
      });
    });
    rt->set(surface, "Depth", depth);
    kvWatchBitmap(rt->windowBitmap(window));
  }
  ~Stage() {
    kvWatchBitmap(nullptr);
    for (HostObject s : sprites) rt->unlock(s);
    rt->closeWindow(window);
    rt->unlock(surface);
    rt->unlock(window);
    for (HostObject p : pictures) rt->unlock(p);
    rt.reset();
  }
  int below(int n) { return int(random() % uint32_t(n)); }
  HostObject any() { return sprites[size_t(below(int(sprites.size())))]; }
  HostObject newSprite(size_t picture, int x, int y) {
    sprites.push_back(rt->callObject(surface, "NewSprite", {ref(pictures[picture]), x, y}));
    return sprites.back();
  }
  // The sprite leaves the surface and comes back with a picture.
  void closeAndAttach(HostObject s) {
    rt->call(s, "Close");
    rt->call(surface, "Attach", {ref(s)});
    rt->setObject(s, "Image", pictures[size_t(below(5))]);
  }
  void move(HostObject s, int dx, int dy) {
    rt->set(s, "X", rt->get(s, "X") + dx);
    rt->set(s, "Y", rt->get(s, "Y") + dy);
  }
  void update(const std::string& trail) {
    kvClearWatchedBlits();
    rt->call(surface, "Update");
    const auto* data = static_cast<const SurfaceData*>(rt->instanceData(surface));
    frames.pictures.push_back({rt->windowChecksum(window), robust::screenHash(data)});
    std::vector<int64_t> details;
    for (int i = 0; i < kvWatchedBlitCount(); ++i) {
      const KvBlitRecord c = kvWatchedBlit(i);
      details.insert(details.end(), {c.x, c.y, c.width, c.height, int64_t(c.rop)});
    }
    frames.copies.push_back(details);
    for (HostObject s : sprites) {
      const auto* d = static_cast<const SpriteData*>(rt->instanceData(s));
      details.insert(details.end(), {d->drawnX, d->drawnY, d->drawnWidth, d->drawnHeight, d->changed, d->wasVisible,
                                     d->visible, d->needsErase, d->needsDraw, d->markedEarlier, d->orderStale});
    }
    frames.details.push_back(std::move(details));
    frames.trails.push_back("frame " + std::to_string(frames.trails.size()) + (trail.empty() ? "" : ": ") + trail);
  }

  // Made before the host and gone after it.
  const UseWalks use;
  const kvtest::ForgetTileCanvas forget;
  std::mt19937 random;
  std::unique_ptr<host::Runtime> rt;
  std::vector<HostObject> pictures, sprites;
  HostObject window = nullptr, surface = nullptr;
  Frames frames;
};

// A crowded little surface: sixty sprites of ragged shapes over one another
// (in half the scenes many of them sharing a priority), a few of them moving
// each frame; now and then one changes priority (to a fresh value or to one
// that another sprite has), picture, or leaves and comes back, a tile is
// repainted, the view scrolls, or every sprite (or every one but one) moves,
// with a scroll after it or not.
struct Crowd {
  int count = 60, width = 160, height = 120, minSide = 9, sides = 16;
  bool ascending = false;  // priorities 1, 2, 3... in the order made, where seeds do not share them
};

Frames crowdedScene(uint32_t seed, int depth, Walks walks, const Crowd& crowd = {}) {
  Stage stage(seed, depth, walks, crowd.minSide, crowd.sides, crowd.width, crowd.height);
  auto below = [&](int n) { return stage.below(n); };
  host::Runtime& rt = *stage.rt;
  for (int i = 0; i < crowd.count; ++i)
    stage.newSprite(size_t(below(5)), below(crowd.width - 10) - 10, below(crowd.height - 10) - 10);
  std::vector<HostObject>& sprites = stage.sprites;
  // Half the scenes start with many sprites sharing a priority.
  if (seed % 2 == 0)
    for (HostObject s : sprites) rt.set(s, "Priority", below(20));
  else if (crowd.ascending)
    for (size_t i = 0; i < sprites.size(); ++i) rt.set(sprites[i], "Priority", int32_t(i + 1));
  auto any = [&] { return stage.any(); };
  for (int frame = 0; frame < 150; ++frame) {
    std::string trail;
    for (int m = 1 + below(4); m > 0; --m) stage.move(any(), below(9) - 4, below(9) - 4);
    const int what = below(16);
    if (what == 0) {
      rt.set(any(), "Priority", below(200));
      trail = "a fresh priority";
    } else if (what == 1) {
      rt.set(any(), "Priority", rt.get(any(), "Priority"));
      trail = "the priority of another sprite";
    } else if (what == 2) {
      rt.setObject(any(), "Image", stage.pictures[size_t(below(5))]);
      trail = "a picture";
    } else if (what == 3) {
      stage.closeAndAttach(any());
      trail = "closed and attached again";
    } else if (what == 4) {
      rt.call(stage.surface, "PaintTile", {below(3), below(2)});
      trail = "a tile repainted";
    } else if (what == 5) {
      rt.call(stage.surface, "Scroll", {below(7) - 3, below(7) - 3});
      trail = "a scroll";
    } else if (what == 6 || what == 7) {
      // Every sprite moves (the screen becomes the background under all
      // of them), or every one but one.
      const HostObject still = what == 7 ? any() : nullptr;
      for (HostObject s : sprites)
        if (s != still) rt.set(s, "X", rt.get(s, "X") + (below(2) ? 1 : -1) * (1 + below(3)));
      trail = what == 6 ? "every sprite moved" : "every sprite but one moved";
    } else if (what == 8 || what == 9) {
      // The same, then a scroll, which composes at once.
      const HostObject still = what == 9 ? any() : nullptr;
      for (HostObject s : sprites)
        if (s != still) rt.set(s, "Y", rt.get(s, "Y") + (below(2) ? 1 : -1) * (1 + below(3)));
      rt.call(stage.surface, "Scroll", {below(9) - 4, below(9) - 4});
      trail = what == 8 ? "every sprite moved, then a scroll" : "every sprite but one moved, then a scroll";
    }
    stage.update(trail);
  }
  return stage.frames;
}

// A field of sprites on a surface of twenty cells, in priority order, most
// of them still and a few moving each frame, as a composition by the kept
// overlaps runs it; now and then one goes to the top, changes picture,
// leaves and comes back, jumps off the screen or back, a sprite is added,
// a tile is repainted, the view scrolls or every sprite moves.
Frames fieldScene(uint32_t seed, int depth, Walks walks) {
  Stage stage(seed, depth, walks, 16, 32, 640, 480);
  auto below = [&](int n) { return stage.below(n); };
  host::Runtime& rt = *stage.rt;
  std::vector<HostObject>& sprites = stage.sprites;
  int32_t top = 0;  // the highest priority given
  auto add = [&] { rt.set(stage.newSprite(size_t(below(5)), below(660) - 20, below(500) - 20), "Priority", ++top); };
  for (int i = 0; i < 250; ++i) add();
  for (int frame = 0; frame < 120; ++frame) {
    std::string trail;
    for (int m = 1 + below(6); m > 0; --m) stage.move(stage.any(), below(9) - 4, below(9) - 4);
    const int what = below(24);
    if (what == 0) {
      rt.set(stage.any(), "Priority", ++top);
      trail = "one put on top";
    } else if (what == 1) {
      rt.setObject(stage.any(), "Image", stage.pictures[size_t(below(5))]);
      trail = "a picture";
    } else if (what == 2) {
      stage.closeAndAttach(stage.any());
      trail = "closed and attached again";
    } else if (what == 3) {
      rt.call(stage.surface, "PaintTile", {below(10), below(8)});
      trail = "a tile repainted";
    } else if (what == 4) {
      rt.call(stage.surface, "Scroll", {below(7) - 3, below(7) - 3});
      trail = "a scroll";
    } else if (what == 5) {
      for (HostObject s : sprites) stage.move(s, below(3) - 1, below(3) - 1);
      trail = "every sprite moved";
    } else if (what == 6) {
      HostObject s = stage.any();
      rt.set(s, "X", rt.get(s, "X") < -100 ? below(600) : -1000);
      trail = "one off the screen or back";
    } else if (what == 7) {
      add();
      trail = "one added";
    }
    stage.update(trail);
  }
  return stage.frames;
}

// Thirty large sprites moving about the middle of the screen every frame,
// and small ones standing still in the corners, the middle and the top: the
// erasures leave only the still ones on screen. Now and then the view
// scrolls (the still ones move on screen with the world), a still one
// changes priority (to a fresh value, or for a frame to that of another
// sprite), moves, or is under a repainted tile, or every still one moves.
Frames keptScene(uint32_t seed, int depth, Walks walks) {
  Stage stage(seed, depth, walks, 20, 5);
  auto below = [&](int n) { return stage.below(n); };
  host::Runtime& rt = *stage.rt;
  std::vector<HostObject> movers, still;
  // Two of them, at the top, over each other.
  const int corners[][2] = {{2, 2}, {146, 2}, {2, 106}, {146, 106}, {70, 50}, {66, 2}, {71, 5}};
  for (int i = 0; i < 34; ++i) {
    if (i % 5 == 3) {
      const int* at = corners[still.size()];
      still.push_back(stage.newSprite(size_t(below(5)), at[0], at[1]));
    } else {
      movers.push_back(stage.newSprite(size_t(below(5)), 20 + below(76), 16 + below(44)));
    }
  }
  // The small picture of the still sprites.
  HostObject small = rt.newPicture(10, 10, 32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) rt.setPicturePixel(small, x, y, x == y ? 0 : 0x3366CC);
  stage.pictures.push_back(small);
  for (HostObject s : still) rt.setObject(s, "Image", small);
  HostObject shared = nullptr;  // given the priority of another sprite, for a frame
  for (int frame = 0; frame < 120; ++frame) {
    std::string trail;
    for (HostObject s : movers) {
      // Within the middle, away from the corners.
      const int x = rt.get(s, "X"), y = rt.get(s, "Y");
      const int dx = (below(2) ? 1 : -1) * (1 + below(3)), dy = (below(2) ? 1 : -1) * (1 + below(3));
      stage.move(s, x + dx < 20 || x + dx > 96 ? -dx : dx, y + dy < 16 || y + dy > 60 ? -dy : dy);
    }
    if (shared) {
      rt.set(shared, "Priority", 1000 + frame);
      shared = nullptr;
      trail = "a fresh priority again; ";
    }
    const int what = below(16);
    if (what == 0) {
      rt.call(stage.surface, "Scroll", {below(7) - 3, below(7) - 3});
      trail += "a scroll";
    } else if (what == 1) {
      rt.set(still[size_t(below(int(still.size())))], "Priority", below(2) ? 200 + frame : -1 - frame);
      trail += "a still sprite given a fresh priority";
    } else if (what == 6) {
      // The lower of the two at the top goes over the other.
      HostObject a = still[5], b = still[6];
      rt.set(rt.get(a, "Priority") < rt.get(b, "Priority") ? a : b, "Priority", 200 + frame);
      trail += "the lower of two still sprites over each other put on top";
    } else if (what == 2 && frame % 3 == 0) {
      shared = still[size_t(below(int(still.size())))];
      rt.set(shared, "Priority", rt.get(stage.any(), "Priority"));
      trail += "a still sprite given the priority of another";
    } else if (what == 3) {
      stage.move(still[size_t(below(int(still.size())))], below(5) - 2, below(5) - 2);
      trail += "a still sprite moved";
    } else if (what == 4) {
      rt.call(stage.surface, "PaintTile", {below(3), below(2)});
      trail += "a tile repainted";
    } else if (what == 5) {
      for (HostObject s : still) stage.move(s, 1, 0);
      trail += "every still sprite moved";
    }
    stage.update(trail);
  }
  return stage.frames;
}

void expectSameFrames(const Frames& partial, const Frames& whole, const std::string& what) {
  ASSERT_EQ(partial.pictures.size(), whole.pictures.size());
  for (size_t step = 0; step < whole.pictures.size(); ++step) {
    ASSERT_EQ(partial.pictures[step], whole.pictures[step])
        << what << ": the windows and screen buffers differ after " << whole.trails[step]
        << " (checksums of the windows, then hashes of the screen buffers)";
  }
}

void expectSameDetails(const Frames& touched, const Frames& every, const std::string& what) {
  expectSameFrames(touched, every, what);
  ASSERT_EQ(touched.details.size(), every.details.size());
  for (size_t step = 0; step < every.details.size(); ++step) {
    ASSERT_EQ(touched.details[step], every.details[step])
        << what << ": the copies to the window or the sprites' state differ after " << every.trails[step]
        << " (each copy's x, y, width, height, rop; then each sprite's drawn rectangle and flags)";
  }
}

// The copies to the window of every frame, besides the frames.
void expectSameCopies(const Frames& fast, const Frames& reference, const std::string& what) {
  expectSameFrames(fast, reference, what);
  ASSERT_EQ(fast.copies.size(), reference.copies.size());
  for (size_t step = 0; step < reference.copies.size(); ++step)
    ASSERT_EQ(fast.copies[step], reference.copies[step])
        << what << ": the copies to the window differ after " << reference.trails[step]
        << " (each copy's x, y, width, height, rop)";
}

// The walks of a scene are its own: each scene puts back the walks it found,
// however it ends.
TEST(ComposeWalksScope, PutsBackTheWalksItFound) {
  ASSERT_TRUE(!composeReference() && composeKeptOverlaps()) << "a test before this one left other walks";
  for (Walks walks : {Walks::reference, Walks::touched, Walks::every}) {
    {
      const UseWalks use(walks);
      EXPECT_EQ(composeReference(), walks == Walks::reference);
      EXPECT_EQ(composeKeptOverlaps(), walks != Walks::every);
      {
        const UseWalks nested(Walks::reference);
        EXPECT_TRUE(composeReference());
      }
      EXPECT_EQ(composeReference(), walks == Walks::reference) << "the nested scope put back other walks";
    }
    EXPECT_FALSE(composeReference());
    EXPECT_TRUE(composeKeptOverlaps());
  }
}

TEST(ComposeShortcutsCrowded, GivesTheFramesOfWholeRedraws) {
  KV_NEEDS_DEVICE();
  for (int depth : {8, 16, 32})
    for (uint32_t seed = 1; seed <= 6; ++seed)
      expectSameFrames(crowdedScene(seed, depth, Walks::touched), crowdedScene(seed, depth, Walks::reference),
                       "seed " + std::to_string(seed) + " at depth " + std::to_string(depth));
}

TEST(ComposeShortcutsKept, GivesTheFramesOfWholeRedraws) {
  KV_NEEDS_DEVICE();
  for (int depth : {8, 16, 32})
    for (uint32_t seed = 1; seed <= 4; ++seed)
      expectSameFrames(keptScene(seed, depth, Walks::touched), keptScene(seed, depth, Walks::reference),
                       "seed " + std::to_string(seed) + " at depth " + std::to_string(depth));
}

// Both fast walks against the reference walks, frame by frame and copy by
// copy: crowded scenes (half the seeds with many sprites sharing a
// priority), fields in priority order and scenes of kept sprites, at every
// depth.
TEST(ComposeReferenceWalks, GiveTheFramesAndCopiesOfTheFastPaths) {
  KV_NEEDS_DEVICE();
  for (int depth : {8, 16, 32})
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const std::string what = "seed " + std::to_string(seed) + " at depth " + std::to_string(depth);
      const Frames crowded = crowdedScene(seed, depth, Walks::reference);
      const Frames field = fieldScene(seed, depth, Walks::reference);
      const Frames kept = keptScene(seed, depth, Walks::reference);
      for (Walks walks : {Walks::touched, Walks::every}) {
        const std::string how = walks == Walks::touched ? ", kept overlaps" : ", every sprite walked";
        expectSameCopies(crowdedScene(seed, depth, walks), crowded, what + " crowded" + how);
        expectSameCopies(fieldScene(seed, depth, walks), field, what + " field" + how);
        expectSameCopies(keptScene(seed, depth, walks), kept, what + " kept" + how);
      }
    }
}

// Two surfaces on one host, in windows of their own, each with a crowd of
// sprites laid out alike (the same places in the list, the same rectangles)
// that then move each its own way, composing in turn: each window shows
// what the same surface shows on a host where it is alone. What one
// surface's compositions keep is its own.
struct TwoSurfaces {
  TwoSurfaces(int depth, Walks walks, bool both) : use(walks) {
    kvtest::resetStandInDevice();
    kvUseDrivenClock(1000, 1);
    rt = std::make_unique<host::Runtime>();
    rt->loadEntry(&KOVAPluginMain);
    std::mt19937 shapes(7);
    for (int k = 0; k < 4; ++k) {
      const int w = 10 + int(shapes() % 20), h = 10 + int(shapes() % 20);
      HostObject p = rt->newPicture(w, h, 32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (shapes() % 4) rt->setPicturePixel(p, x, y, (x * 7 + y * 3 + k * 40) % 200 * 0x010101 + 0x102030);
      pictures.push_back(p);
    }
    for (int k = 0; k < (both ? 2 : 1); ++k) {
      Side side;
      side.window = rt->newWindow(160, 120);
      side.surface = rt->addControl(side.window, "SpriteSurface", 0, 0, 160, 120);
      rt->set(side.surface, "Depth", depth);
      std::mt19937 layout(11);
      for (int i = 0; i < 50; ++i) {
        const HostObject s =
            rt->callObject(side.surface, "NewSprite",
                           {ref(pictures[layout() % 4]), int(layout() % 170) - 10, int(layout() % 130) - 10});
        // Many of them sharing a priority.
        rt->set(s, "Priority", int(layout() % 12));
        side.sprites.push_back(s);
      }
      sides.push_back(side);
    }
  }
  ~TwoSurfaces() {
    for (Side& side : sides) {
      for (HostObject s : side.sprites) rt->unlock(s);
      rt->closeWindow(side.window);
      rt->unlock(side.surface);
      rt->unlock(side.window);
    }
    for (HostObject p : pictures) rt->unlock(p);
    rt.reset();
  }
  // Frame `frame` of the side at `index`, with the moves of side `who`: a
  // few sprites move, now and then every one, or the view scrolls, or a
  // priority changes, each side by a seed of its own.
  void step(size_t index, uint32_t who, int frame) {
    Side& side = sides[index];
    std::mt19937 moves(uint32_t(frame) * 2 + 1 + who * 7919);
    auto below = [&](int n) { return int(moves() % uint32_t(n)); };
    const int what = below(10);
    for (size_t i = 0; i < side.sprites.size(); ++i)
      if (what == 0 || below(8) == 0) {
        HostObject s = side.sprites[i];
        rt->set(s, "X", rt->get(s, "X") + below(7) - 3);
        rt->set(s, "Y", rt->get(s, "Y") + below(7) - 3);
      }
    if (what == 1) rt->call(side.surface, "Scroll", {below(7) - 3, below(7) - 3});
    if (what == 2) rt->set(side.sprites[size_t(below(50))], "Priority", below(12));
    rt->call(side.surface, "Update");
  }
  struct Side {
    HostObject window = nullptr, surface = nullptr;
    std::vector<HostObject> sprites;
  };
  const UseWalks use;
  const kvtest::ForgetTileCanvas forget;
  std::unique_ptr<host::Runtime> rt;
  std::vector<HostObject> pictures;
  std::vector<Side> sides;
};

TEST(ComposeTwoSurfaces, EachShowsWhatItShowsAlone) {
  KV_NEEDS_DEVICE();
  constexpr int kFrames = 80;
  for (int depth : {8, 16, 32})
    for (Walks walks : {Walks::touched, Walks::every, Walks::reference}) {
      std::vector<uint32_t> alone[2];
      for (size_t k = 0; k < 2; ++k) {
        TwoSurfaces one(depth, walks, false);
        for (int frame = 0; frame < kFrames; ++frame) {
          one.step(0, uint32_t(k), frame);  // side k's moves, on a surface alone
          alone[k].push_back(one.rt->windowChecksum(one.sides[0].window));
        }
      }
      TwoSurfaces two(depth, walks, true);
      const auto* a = static_cast<const SurfaceData*>(two.rt->instanceData(two.sides[0].surface));
      const auto* b = static_cast<const SurfaceData*>(two.rt->instanceData(two.sides[1].surface));
      for (int frame = 0; frame < kFrames; ++frame)
        for (size_t k = 0; k < 2; ++k) {
          two.step(k, uint32_t(k), frame);
          ASSERT_EQ(two.rt->windowChecksum(two.sides[k].window), alone[k][size_t(frame)])
              << "surface " << k << " at frame " << frame << ", depth " << depth;
        }
      ASSERT_TRUE(a->composition && b->composition);
      EXPECT_NE(a->composition, b->composition) << "the two surfaces keep one composition state";
    }
}

// The kept overlaps, against walking every sprite: in the fields, in the
// crowded scenes (in priority order where seeds do not share priorities)
// and in the kept ones.
TEST(ComposeKeptOverlaps, GiveTheFramesCopiesAndStateOfWalkingEverySprite) {
  KV_NEEDS_DEVICE();
  const Crowd crowd{60, 160, 120, 9, 16, true};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string what = "seed " + std::to_string(seed);
    expectSameDetails(fieldScene(seed, seed % 2 ? 8 : 32, Walks::touched),
                      fieldScene(seed, seed % 2 ? 8 : 32, Walks::every), what + " field");
    expectSameDetails(crowdedScene(seed, 8, Walks::touched, crowd), crowdedScene(seed, 8, Walks::every, crowd),
                      what + " crowded");
    expectSameDetails(keptScene(seed, 16, Walks::touched), keptScene(seed, 16, Walks::every), what + " kept");
  }
}

// Without room for the sets of erased and marked rectangles, the walks
// test the sprites themselves, with the same frames: with no room at all,
// and with room for only a few, so that the erasures of a frame with few
// of them are kept and the marked rectangles past the first few are not.
TEST(ComposeShortcutsCrowded, GivesTheSameFramesWithoutRoomForTheOverlapCells) {
  KV_NEEDS_DEVICE();
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Frames whole = crowdedScene(seed, 8, Walks::reference);
    for (const uint32_t room : {0u, 3u}) {
      Frames walked;
      {
        const kvtest::PlacingFails fails(room);
        walked = crowdedScene(seed, 8, Walks::every);
      }
      expectSameFrames(walked, whole,
                       "seed " + std::to_string(seed) + " with room for " + std::to_string(room) + " rectangles");
    }
  }
}

class ComposeShortcuts : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ComposeShortcuts, GivesTheFramesOfWholeRedraws) {
  KV_NEEDS_DEVICE();  // the driven clock and the injected faults
  const uint64_t seed = GetParam();
  const int steps = int(envNumber("SHORTCUTS_STEPS", 300));
  const Frames partial = runSequence(seed, steps, Walks::touched);
  const Frames whole = runSequence(seed, steps, Walks::reference);
  expectSameFrames(partial, whole, "seed " + std::to_string(seed));
  expectSameFrames(runSequence(seed, steps, Walks::every), whole,
                   "seed " + std::to_string(seed) + ", every sprite walked");
}

uint64_t firstSeed() { return envNumber("SHORTCUTS_SEED", 1); }
uint64_t lastSeed() {
  const uint64_t only = envNumber("SHORTCUTS_SEED", 0);
  return only ? only : envNumber("SHORTCUTS_SEEDS", 8);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ComposeShortcuts, ::testing::Range(firstSeed(), lastSeed() + 1),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return "seed" + std::to_string(info.param);
                         });

}  // namespace
