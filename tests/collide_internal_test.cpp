// Inside the collision manager: the direct mask read against isOpaqueAt,
// spritesCollide against a pixel-by-pixel oracle, the snapshot's storage from
// pass to pass, and passes over more members than 16-bit indices reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "bitmap/bitmap_handouts.h"
#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "collide/collision_manager.h"
#include "collide/mask_read.h"
#include "collide/pass_boxes.h"
#include "collide/sprite_box.h"
#include "platform/device.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"
#include "sprite/sprite.h"
#include "support/fixture.h"
#include "surface/image_cache.h"
#include "surface/surface.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

constexpr host::Color kWhite = 0x00FFFFFF;

struct Hit {
  HostObject control, s1, s2;
  bool operator==(const Hit&) const = default;
};
std::vector<Hit> gHits;
std::function<void()> gOnHit;

// The Collision handler the passes below are given: records, then runs gOnHit.
extern "C" void recordHit(HostObject control, HostObject s1, HostObject s2) {
  gHits.push_back({control, s1, s2});
  if (gOnHit) gOnHit();
}

// The scene generator of the benchmarks: s = 1664525 s + 1013904223.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  uint32_t next(uint32_t n) {
    s_ = 1664525u * s_ + 1013904223u;
    return (s_ >> 8) % n;
  }

 private:
  uint32_t s_;
};

using Bitmap = std::unique_ptr<SurfaceBitmap>;

class CollideInternal : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }
  void TearDown() override {
    gHits.clear();
    gOnHit = nullptr;
    Fixture::TearDown();
  }

  // A masked bitmap of a random picture: about a third of it transparent,
  // or, when sparse, all but about one pixel in ten.
  Bitmap randomMasked(int32_t width, int32_t height, int32_t depth, Lcg& random, bool sparse = false) {
    HostObject picture = patternPicture(width, height, [&](int32_t, int32_t) {
      const bool transparent = sparse ? random.next(10) != 0 : random.next(3) == 0;
      return transparent ? kWhite : host::Color(random.next(0x1000000) & 0x7F7F7F);
    });
    return Bitmap(Blitter().bitmapFromPicture(picture, int16_t(depth), 1));
  }
};

TEST_F(CollideInternal, MaskBytesReadAsIsOpaqueAt) {
  struct Size {
    int32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {3, 2}, {17, 5}, {32, 32}, {33, 9}};
  Lcg random(7);
  for (int32_t depth : {8, 16, 24, 32}) {
    for (const Size& size : sizes) {
      Bitmap bitmap = randomMasked(size.width, size.height, depth, random);
      ASSERT_TRUE(bitmap && hasMaskBytes(bitmap.get())) << size.width << " x " << size.height << " at " << depth;
      std::vector<int16_t> xs = {INT16_MIN, -1000, INT16_MAX};
      for (int32_t x = -2; x < size.width + 2; ++x) xs.push_back(int16_t(x));
      std::vector<int16_t> ys = {INT16_MIN, INT16_MAX};
      for (int32_t y = -2; y < size.height + 2; ++y) ys.push_back(int16_t(y));
      int transparent = 0;
      for (int16_t y : ys) {
        for (int16_t x : xs) {
          kvResetGdiCounters();
          const bool fast = maskBytesOpaqueAt(bitmap.get(), x, y);
          EXPECT_EQ(kvDCCreations(), 0u);
          EXPECT_EQ(fast, bitmap->isOpaqueAt(x, y))
              << "(" << x << ", " << y << ") of " << size.width << " x " << size.height << " at depth " << depth;
          transparent += !fast;
        }
      }
      if (size.width * size.height > 8) {
        EXPECT_GT(transparent, 0) << "the pattern has transparent pixels";
      }
    }
  }
}

// Some world pixel opaque in both, asked of isOpaqueAt pixel by pixel.
bool oracle(const SpriteData& a, const SpriteData& b) {
  const int32_t left = std::max(a.x, b.x), right = std::min(a.x + a.bitmap->width, b.x + b.bitmap->width);
  const int32_t top = std::max(a.y, b.y), bottom = std::min(a.y + a.bitmap->height, b.y + b.bitmap->height);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      if (a.bitmap->isOpaqueAt(int16_t(x - a.x), int16_t(y - a.y)) &&
          b.bitmap->isOpaqueAt(int16_t(x - b.x), int16_t(y - b.y)))
        return true;
    }
  }
  return false;
}

// A bitmap put into a record, or taken away, the way the image cache does
// it: each bitmap handed out is counted.
void setBitmap(SpriteData* record, SurfaceBitmap* bitmap) {
  if (bitmap) ++gBitmapHandouts;
  record->bitmap = bitmap;
}

// The pixel rule as written, in 16-bit arithmetic, every mask pixel asked of
// isOpaqueAt: the reference where positions wrap.
bool literalCollide(const SpriteData& a, const SpriteData& b) {
  const int16_t ax = lo16(a.x), ay = lo16(a.y), bx = lo16(b.x), by = lo16(b.y);
  const int16_t aRight = add16(ax, a.bitmap->width), aBottom = add16(ay, a.bitmap->height);
  const int16_t bRight = add16(bx, b.bitmap->width), bBottom = add16(by, b.bitmap->height);
  if (aRight < bx || bRight < ax || aBottom < by || bBottom < ay) return false;
  const int16_t aColumn = ax < bx ? sub16(bx, ax) : 0, bColumn = ax < bx ? 0 : sub16(ax, bx);
  const int16_t width = sub16(std::min(aRight, bRight), std::max(ax, bx));
  const int16_t aRow = ay < by ? sub16(by, ay) : 0, bRow = ay < by ? 0 : sub16(ay, by);
  const int16_t height = sub16(std::min(aBottom, bBottom), std::max(ay, by));
  for (int16_t r = 0; r < height; r = add16(r, 1)) {
    for (int16_t c = 0; c < width; c = add16(c, 1)) {
      if (a.bitmap->isOpaqueAt(add16(aColumn, c), add16(aRow, r)) &&
          b.bitmap->isOpaqueAt(add16(bColumn, c), add16(bRow, r)))
        return true;
    }
  }
  return false;
}

// Masks read from bytes (widths on both sides of the eight pixels read
// together, dense and sparse), through isOpaqueAt, and none at all.
TEST_F(CollideInternal, SpritesCollideAgreesWithEveryPixelAskedAlone) {
  Lcg random(11);
  std::vector<Bitmap> bitmaps;
  for (int32_t depth : {8, 16, 32}) {
    for (int i = 0; i < 6; ++i) {
      const int32_t width = int32_t(random.next(40)) + 1, height = int32_t(random.next(40)) + 1;
      bitmaps.push_back(randomMasked(width, height, depth, random, i % 2 == 1));
    }
  }
  // Masked but without mask bytes: asked through isOpaqueAt.
  Bitmap asked = randomMasked(12, 9, 16, random);
  const uint8_t* askedBytes = asked->maskBytes;
  asked->maskBytes = nullptr;
  // No mask at all: opaque everywhere.
  auto solid = std::make_unique<SurfaceBitmap>();
  solid->width = 5;
  solid->height = 7;
  std::vector<SurfaceBitmap*> all;
  for (const Bitmap& b : bitmaps) all.push_back(b.get());
  all.push_back(asked.get());
  all.push_back(solid.get());

  struct Place {
    const char* what;
    int32_t base;  // both sprites near it
    bool literal;  // the reference in 16 bits (the 32-bit oracle does not wrap)
    int least;     // collisions expected at least, of 3000 (wrapped boxes rarely meet)
  };
  const Place places[] = {{"near 0", 0, false, 300},
                          {"near 0, 16-bit reference", 0, true, 300},
                          {"at the 16-bit edge", 32767 - 20, false, 300},
                          {"at the negative 16-bit edge", -32768, false, 300},
                          {"three times 65536 on", 3 * 65536, true, 300}};
  for (const Place& place : places) {
    int collisions = 0;
    for (int n = 0; n < 3000; ++n) {
      SpriteData a{}, b{};
      a.bitmap = all[random.next(uint32_t(all.size()))];
      b.bitmap = all[random.next(uint32_t(all.size()))];
      a.x = place.base + int32_t(random.next(50)) - 25;
      a.y = place.base + int32_t(random.next(50)) - 25;
      b.x = place.base + int32_t(random.next(50)) - 25;
      b.y = place.base + int32_t(random.next(50)) - 25;
      const bool expected = place.literal ? literalCollide(a, b) : oracle(a, b);
      ASSERT_EQ(spritesCollide(&a, &b), expected) << place.what << ", case " << n;
      ASSERT_EQ(spritesCollide(&b, &a), expected) << place.what << ", case " << n << " swapped";
      collisions += expected;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(collisions, place.least) << place.what;
    EXPECT_LT(collisions, 2700) << place.what;
  }
  asked->maskBytes = askedBytes;
}

// The searches of the pass's cached boxes, with each tester the processor
// runs, against the records as they stand: walked down from a limit as a row
// of the pass walks, passing over answers without a bitmap as the pass does,
// they must answer exactly the entries below the limit that have a bitmap
// and whose box meets, highest first. Between walks, as a handler would,
// records move (some only in the bits above 16, which keep the box), lose or
// change their bitmap (the way the image cache does it), and every such
// change is followed by forget().
TEST_F(CollideInternal, CachedBoxesFindTheLastEntryThatMeetsNow) {
  struct Size {
    int32_t width, height;
  };
  // Wider than 32767 wraps the right edge in 16 bits.
  const Size sizes[] = {{1, 1}, {8, 3}, {32, 32}, {40, 17}, {300, 5}, {40000, 2}};
  std::vector<std::unique_ptr<SurfaceBitmap>> bitmaps;
  for (const Size& size : sizes) {
    bitmaps.push_back(std::make_unique<SurfaceBitmap>());
    bitmaps.back()->width = size.width;
    bitmaps.back()->height = size.height;
  }
  auto place = [&](SpriteData& r, Lcg& random) {
    r.x = random.next(16) == 0 ? 32767 - int32_t(random.next(60)) : int32_t(random.next(500)) - 100;
    r.y = int32_t(random.next(500)) - 100;
  };
  auto anyBitmap = [&](Lcg& random) -> SurfaceBitmap* {
    return random.next(6) == 0 ? nullptr : bitmaps[random.next(uint32_t(bitmaps.size()))].get();
  };

  ASSERT_TRUE(PassBoxes::canSearch(BoxScanKind::Plain)) << "the plain tester, under the vector ones, is always there";
  int kinds = 0;
  for (BoxScanKind kind : {BoxScanKind::Plain, BoxScanKind::Sse2, BoxScanKind::Avx2}) {
    if (!PassBoxes::canSearch(kind)) continue;
    ++kinds;
    for (uint32_t count : {1u, 31u, 32u, 33u, 64u, 100u, 257u}) {
      Lcg random(count * 3 + uint32_t(kind));
      std::vector<SpriteData> records(count);
      PtrArray entries{};
      for (SpriteData& r : records) {
        place(r, random);
        r.bitmap = anyBitmap(random);
        entries.append(&r);
      }
      PassBoxes boxes(kind);
      ASSERT_TRUE(boxes.reserve(count));
      int hits = 0, misses = 0;
      for (int query = 0; query < 600; ++query) {
        if (random.next(4) == 0) {
          for (uint32_t n = 1 + random.next(3); n-- > 0;) {
            SpriteData& r = records[random.next(count)];
            switch (random.next(4)) {
              case 0: place(r, random); break;
              case 1: r.x += 65536; break;
              case 2: setBitmap(&r, anyBitmap(random)); break;
              default: r.y = records[random.next(count)].y; break;
            }
          }
          boxes.forget();
        }
        const uint32_t below = random.next(count + 1);
        const SpriteData& nearby = records[random.next(count)];
        // (Near the record, cut to the 16-bit plane as the boxes are.)
        auto cut = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
        const int64_t left = int64_t(nearby.x) + int32_t(random.next(60)) - 30;
        const int64_t top = int64_t(nearby.y) + int32_t(random.next(60)) - 30;
        const SpriteBox box{cut(left), cut(top), cut(left + random.next(40)), cut(top + random.next(40))};
        std::vector<uint32_t> expected, answered;
        for (uint32_t j = below; j-- > 0;) {
          if (records[j].bitmap && boxesMeet(box, spriteBox(&records[j]))) expected.push_back(j);
        }
        for (uint32_t j = below; boxes.lastMeeting(entries, j, box, &j);) {
          ASSERT_LT(j, below);
          if (records[j].bitmap) answered.push_back(j);
        }
        ASSERT_EQ(answered, expected) << "tester " << int(kind) << ", " << count << " entries, query " << query;
        ++(expected.empty() ? misses : hits);
      }
      if (count > 1) {
        EXPECT_GT(hits, 60) << count << " entries";
        EXPECT_GT(misses, 60) << count << " entries";
      }
      entries.clear();
    }
  }
  EXPECT_GE(kinds, 1);
  // Without room for the boxes (memory short), every entry is answered.
  PassBoxes none;
  PtrArray empty{};
  uint32_t found = 0;
  for (uint32_t below : {1u, 7u, 40u}) {
    EXPECT_TRUE(none.lastMeeting(empty, below, SpriteBox{}, &found));
    EXPECT_EQ(found, below - 1);
  }
  EXPECT_FALSE(none.lastMeeting(empty, 0, SpriteBox{}, &found));
}

// Sprite records for passes run on a manager of our own: no host object
// behind them (their locks are nil locks), opaque 2 x 2 bitmaps or none.
struct Records {
  explicit Records(size_t n) : items(n) {
    solid.width = 2;
    solid.height = 2;
    for (size_t i = 0; i < n; ++i) items[i].group = int32_t(i + 1);
  }
  SurfaceBitmap solid;
  std::vector<SpriteData> items;
};

TEST_F(CollideInternal, SnapshotGrowsOnlyToANewHighestCount) {
  SurfaceData owner{};
  Records records(8);
  CollisionManager* manager = new CollisionManager(&owner);
  struct Step {
    uint32_t members;
    uint32_t capacity;  // of the snapshot after the pass
    bool newBlock;
  };
  const Step steps[] = {{1, 0, false}, {3, 3, true},  {2, 3, false}, {3, 3, false},
                        {5, 5, true},  {4, 5, false}, {8, 8, true},  {2, 8, false}};
  void** block = nullptr;
  for (const Step& step : steps) {
    while (manager->members.count < step.members) manager->add(&records.items[manager->members.count]);
    while (manager->members.count > step.members) manager->remove(&records.items[manager->members.count - 1]);
    manager->runPass(recordHit);
    EXPECT_EQ(manager->snapshot.capacity, step.capacity) << step.members << " members";
    EXPECT_EQ(manager->snapshot.items != block, step.newBlock) << step.members << " members";
    block = manager->snapshot.items;
  }
  destroyCollisionManager(manager);
}

TEST_F(CollideInternal, NestedPassLeavesTheSnapshotAlone) {
  SurfaceData owner{};
  Records records(6);
  for (SpriteData& r : records.items) r.bitmap = &records.solid;
  CollisionManager* manager = new CollisionManager(&owner);
  for (int i = 0; i < 3; ++i) manager->add(&records.items[i]);
  manager->runPass(recordHit);
  ASSERT_EQ(gHits.size(), 3u);
  void** block = manager->snapshot.items;
  gHits.clear();
  bool nested = false;
  gOnHit = [&] {
    if (nested) return;
    nested = true;
    for (int i = 3; i < 6; ++i) manager->add(&records.items[i]);
    manager->runPass(recordHit);  // six members, more than the snapshot holds
    EXPECT_EQ(manager->snapshot.items, block);
    EXPECT_EQ(manager->snapshot.capacity, 3u);
  };
  manager->runPass(recordHit);
  EXPECT_EQ(gHits.size(), 1 + 15 + 2u);  // outer first pair, inner 6 * 5 / 2, outer two more
  EXPECT_EQ(manager->snapshot.items, block);
  gOnHit = nullptr;
  manager->runPass(recordHit);  // now the outermost pass with six
  EXPECT_EQ(manager->snapshot.capacity, 6u);
  destroyCollisionManager(manager);
}

TEST_F(CollideInternal, PassOverMoreMembersThanSixteenBitIndicesReach) {
  // A few real sprites, spread over the index range, overlap; the rest have
  // no bitmap, so the pass stays linear in the member count for them.
  const uint32_t n = 65536 + 70;
  const uint32_t placed[] = {0, 1, 32767, 32768, 40000, 65535, 65536, n - 1};
  Records records(n);
  SurfaceData owner{};
  owner.control = hold(rt().newObject("Sprite"));  // any object will do as the control
  std::vector<HostObject> sprites;
  CollisionManager* manager = new CollisionManager(&owner);
  for (uint32_t i = 0, k = 0; i < n; ++i) {
    SpriteData* record = &records.items[i];
    if (k < std::size(placed) && placed[k] == i) {
      HostObject s = hold(rt().newObject("Sprite"));
      sprites.push_back(s);
      record = spriteDataOf(s);
      record->group = int32_t(k + 1);
      record->x = int32_t(k % 2);
      record->bitmap = &records.solid;
      ++k;
    }
    manager->members.append(record);
  }
  std::vector<Hit> expected;
  for (size_t i = sprites.size(); i-- > 0;) {
    for (size_t j = i; j-- > 0;) expected.push_back({owner.control, sprites[i], sprites[j]});
  }
  std::vector<int> locksDuring;
  gOnHit = [&] { locksDuring.push_back(rt().lockCount(gHits.back().s1)); };
  manager->runPass(recordHit);
  EXPECT_EQ(gHits, expected);
  for (int locks : locksDuring) EXPECT_EQ(locks, 2);  // the test's and the pass's
  for (HostObject s : sprites) {
    EXPECT_EQ(rt().lockCount(s), 1);
    spriteDataOf(s)->bitmap = nullptr;
  }
  manager->members.clear();
  destroyCollisionManager(manager);
}

// The pass's double loop, written out plainly: the later member first, every
// record read when its pair comes, A's group read once per row, A's box
// again after each handler.
void plainPass(const std::vector<SpriteData*>& entries, HostObject control, CollisionHandler handler) {
  for (size_t i = entries.size(); i-- > 0;) {
    SpriteData* a = entries[i];
    const int32_t groupA = a->group;
    if (groupA == 0 || !a->bitmap) continue;
    for (size_t j = i; j-- > 0;) {
      SpriteData* b = entries[j];
      if (!b->bitmap) continue;
      if (groupA >= 0 && b->group >= 0 && groupA == b->group) continue;
      if (!spritesCollide(a, b)) continue;
      handler(control, a->self, b->self);
      if (!a->bitmap) break;
    }
  }
}

// A random scene of sprites and a handler that, from its own random
// numbers, changes them while a pass runs.
struct HandlerScene {
  uint32_t count;
  int32_t area;     // positions 0 .. area - 1
  uint32_t actOne;  // the handler acts on one pair in this many
  uint32_t seed;
};

struct PassOutcome {
  std::vector<size_t> pairs;   // s1 * count + s2, in order
  std::vector<int32_t> after;  // x, y, group and picture of every sprite
};

// One or two changes a handler makes for the pair (a, b): to the pair's
// sprites, to any, or to one whose row is still to come; moves (anywhere,
// or onto another sprite or just clear of it), pictures taken away or
// replaced, groups changed (to 0, negative, another sprite's), or S1's
// picture taken away together with a move of another sprite.
void changeSprites(std::vector<SpriteData*>& records, const std::vector<SurfaceBitmap*>& pictures,
                   const HandlerScene& scene, Lcg& act, size_t a, size_t b) {
  for (uint32_t n = 1 + act.next(2); n-- > 0;) {
    const uint32_t pick = act.next(8);
    SpriteData* target = records[pick == 0   ? a
                                 : pick == 1 ? b
                                 : pick < 5  ? act.next(uint32_t(b) + 1)
                                             : act.next(scene.count)];
    const SpriteData* other = records[act.next(scene.count)];
    const int32_t dx = int32_t(act.next(41)) - 20, dy = int32_t(act.next(41)) - 20;
    switch (act.next(8)) {
      case 0:
        target->x = int32_t(act.next(uint32_t(scene.area)));
        target->y = int32_t(act.next(uint32_t(scene.area)));
        break;
      case 1:
      case 2:
        target->x = other->x + dx;
        target->y = other->y + dy;
        break;
      case 3: setBitmap(target, nullptr); break;
      case 4: setBitmap(target, pictures[act.next(uint32_t(pictures.size()))]); break;
      case 5: target->group = int32_t(act.next(5)) - 2; break;
      case 6: target->group = other->group; break;
      default:
        setBitmap(records[a], nullptr);
        target->x = other->x + dx;
        target->y = other->y + dy;
        break;
    }
  }
}

// Seeded random scenes, each run twice from the same start: once by the
// manager's pass, once by the plain loop, with the same handler. Both runs
// must raise the same pairs in the same order and leave the same sprites.
// Member counts around the blocks that the pass skips together.
TEST_F(CollideInternal, PassRaisesWhatThePlainLoopRaisesWhateverTheHandlerDoes) {
  Lcg random(5);
  std::vector<Bitmap> masked;
  for (int32_t side : {8, 16, 24, 32}) masked.push_back(randomMasked(side, side + 3, 32, random));
  auto solid = std::make_unique<SurfaceBitmap>();
  solid->width = 20;
  solid->height = 12;
  std::vector<SurfaceBitmap*> pictures;
  for (const Bitmap& b : masked) pictures.push_back(b.get());
  pictures.push_back(solid.get());

  auto run = [&](const HandlerScene& scene, bool plain) {
    PassOutcome out;
    Lcg place(scene.seed * 7 + scene.count), act(scene.seed * 3 + scene.count);
    std::vector<HostObject> sprites;
    std::vector<SpriteData*> records;
    for (uint32_t k = 0; k < scene.count; ++k) {
      HostObject s = hold(rt().newObject("Sprite"));
      SpriteData* r = spriteDataOf(s);
      r->x = int32_t(place.next(uint32_t(scene.area)));
      r->y = int32_t(place.next(uint32_t(scene.area)));
      r->bitmap = pictures[place.next(uint32_t(pictures.size()))];
      r->group = place.next(8) == 0 ? int32_t(place.next(3)) - 1 : int32_t(k + 1);
      sprites.push_back(s);
      records.push_back(r);
    }
    auto indexOf = [&](HostObject s) { return size_t(std::find(sprites.begin(), sprites.end(), s) - sprites.begin()); };
    gHits.clear();
    gOnHit = [&] {
      const size_t a = indexOf(gHits.back().s1), b = indexOf(gHits.back().s2);
      out.pairs.push_back(a * scene.count + b);
      if (act.next(scene.actOne) == 0) changeSprites(records, pictures, scene, act, a, b);
    };
    SurfaceData owner{};
    owner.control = sprites[0];  // any object will do as the control
    if (plain) {
      plainPass(records, owner.control, recordHit);
    } else {
      CollisionManager* manager = new CollisionManager(&owner);
      for (SpriteData* r : records) manager->members.append(r);
      manager->runPass(recordHit);
      manager->members.clear();
      destroyCollisionManager(manager);
    }
    gOnHit = nullptr;
    for (SpriteData* r : records) {
      const int32_t picture = int32_t(std::find(pictures.begin(), pictures.end(), r->bitmap) - pictures.begin());
      out.after.insert(out.after.end(), {r->x, r->y, r->group, picture});
      r->bitmap = nullptr;
    }
    return out;
  };

  const HandlerScene shapes[] = {{31, 100, 2, 0}, {33, 120, 3, 0},  {64, 160, 2, 0},
                                 {97, 200, 4, 0}, {150, 260, 3, 0}, {200, 700, 1, 0}};
  size_t pairs = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    for (HandlerScene scene : shapes) {
      scene.seed = seed;
      const PassOutcome pass = run(scene, false), plain = run(scene, true);
      ASSERT_EQ(pass.pairs, plain.pairs) << "seed " << seed << ", " << scene.count << " members";
      ASSERT_EQ(pass.after, plain.after) << "seed " << seed << ", " << scene.count << " members";
      pairs += plain.pairs.size();
    }
  }
  EXPECT_GT(pairs, 10000u) << "the scenes raise enough pairs to exercise the handler's changes";
}

// The same comparison through the host, as an application drives it: the
// handler writes X and Y through the host, sets Image (another picture or
// none) and Group, closes sprites, attaches them to another surface and back,
// and makes new ones. The surface's own pass (Update) against the plain loop
// over the same members, with the same handler, from the same start.
TEST_F(CollideInternal, PassThroughTheHostRaisesWhatThePlainLoopRaises) {
  Lcg paint(9);
  std::vector<HostObject> pictures;
  for (int32_t side : {12, 20, 32}) {
    pictures.push_back(patternPicture(
        side, side + 2, [&](int32_t, int32_t) { return paint.next(3) == 0 ? kWhite : host::Color(0x00C02010); }));
  }
  pictures.push_back(solidPicture(16, 10, 0x000000FF));
  const uint32_t kinds = uint32_t(pictures.size());
  auto ref = [](HostObject o) { return reinterpret_cast<intptr_t>(o); };

  struct Scene {
    uint32_t count;
    int32_t area;     // positions 0 .. area - 1
    uint32_t actOne;  // the handler acts on one pair in this many
  };
  auto run = [&](const Scene& scene, uint32_t seed, bool plain) {
    PassOutcome out;
    Lcg place(seed * 7 + scene.count), act(seed * 3 + scene.count);
    std::vector<HostObject> sprites;
    auto indexOf = [&](HostObject s) { return size_t(std::find(sprites.begin(), sprites.end(), s) - sprites.begin()); };
    bool armed = false;
    std::function<void(HostObject, HostObject)> onHit;
    HostObject surface = surfaceWindow(128, 128, [&](HostObject control) {
                           rt().onCollision(control, [&](HostObject, HostObject s1, HostObject s2) {
                             if (armed) onHit(s1, s2);
                           });
                         }).surface;
    HostObject other = surfaceWindow(64, 64).surface;
    auto newSprite = [&](Lcg& random) {
      const int32_t x = int32_t(random.next(uint32_t(scene.area))), y = int32_t(random.next(uint32_t(scene.area)));
      HostObject s = hold(rt().callObject(surface, "NewSprite", {ref(pictures[random.next(kinds)]), x, y}));
      rt().set(s, "Group", random.next(8) == 0 ? int32_t(random.next(3)) - 1 : int32_t(sprites.size() + 1));
      sprites.push_back(s);
    };
    for (uint32_t k = 0; k < scene.count; ++k) newSprite(place);

    onHit = [&](HostObject s1, HostObject s2) {
      out.pairs.push_back(indexOf(s1) * 1000 + indexOf(s2));
      if (act.next(scene.actOne) != 0) return;
      for (uint32_t n = 1 + act.next(2); n-- > 0;) {
        const uint32_t pick = act.next(4);
        HostObject target = pick == 0 ? s1 : pick == 1 ? s2 : sprites[act.next(uint32_t(sprites.size()))];
        HostObject nearby = sprites[act.next(uint32_t(sprites.size()))];
        const int32_t dx = int32_t(act.next(41)) - 20, dy = int32_t(act.next(41)) - 20;
        switch (act.next(10)) {
          case 0:
            rt().set(target, "X", int32_t(act.next(uint32_t(scene.area))));
            rt().set(target, "Y", int32_t(act.next(uint32_t(scene.area))));
            break;
          case 1:
          case 2:
            rt().set(target, "X", int32_t(rt().get(nearby, "X")) + dx);
            rt().set(target, "Y", int32_t(rt().get(nearby, "Y")) + dy);
            break;
          case 3: rt().setObject(target, "Image", nullptr); break;
          case 4: rt().setObject(target, "Image", pictures[act.next(kinds)]); break;
          case 5: rt().set(target, "Group", int32_t(act.next(5)) - 2); break;
          case 6: rt().set(target, "Group", rt().get(nearby, "Group")); break;
          case 7: rt().call(target, "Close"); break;
          case 8: {
            const bool onOther = spriteDataOf(target)->surface == surfaceDataOf(other);
            rt().call(onOther ? surface : other, "Attach", {ref(target)});
            break;
          }
          default: newSprite(act); break;
        }
      }
    };
    rt().call(surface, "Update");  // the buffers, and a first pass with the handler idle
    armed = true;
    if (plain) {
      const SurfaceData* data = surfaceDataOf(surface);
      std::vector<SpriteData*> members;
      for (uint32_t k = 0; k < data->collisions->members.count; ++k)
        members.push_back(data->collisions->members.get<SpriteData>(k));
      plainPass(members, surface, reinterpret_cast<CollisionHandler>(surfaceEventHandler(data, kEventCollision)));
    } else {
      rt().call(surface, "Update");
    }
    armed = false;
    for (HostObject s : sprites) {
      const SurfaceData* on = spriteDataOf(s)->surface;
      const int32_t where = on == surfaceDataOf(surface) ? 1 : on == surfaceDataOf(other) ? 2 : 0;
      const int32_t picture =
          int32_t(std::find(pictures.begin(), pictures.end(), rt().getObject(s, "Image")) - pictures.begin());
      out.after.insert(out.after.end(), {int32_t(rt().get(s, "X")), int32_t(rt().get(s, "Y")),
                                         int32_t(rt().get(s, "Group")), picture, where});
    }
    // A sprite gives up its picture only when closed (or given none), attached or not.
    for (HostObject s : sprites) rt().call(s, "Close");
    rt().removeControl(surface);
    rt().removeControl(other);
    return out;
  };

  const Scene scenes[] = {{40, 150, 2}, {70, 220, 3}, {130, 300, 2}};
  size_t pairs = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    for (const Scene& scene : scenes) {
      const PassOutcome pass = run(scene, seed, false), plain = run(scene, seed, true);
      ASSERT_EQ(pass.pairs, plain.pairs) << "seed " << seed << ", " << scene.count << " sprites";
      ASSERT_EQ(pass.after, plain.after) << "seed " << seed << ", " << scene.count << " sprites";
      pairs += plain.pairs.size();
    }
  }
  EXPECT_GT(pairs, 3000u) << "the scenes raise enough pairs to exercise the handler's changes";
}

}  // namespace
