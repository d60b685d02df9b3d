// The sprite list's order and tie-breaks, and the image cache's sharing,
// looked at inside the surface record.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/surface_bitmap.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "support/fixture.h"
#include "support/windows_skip.h"
#include "surface/image_cache.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

class SpriteList : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }

  SurfaceData* data(HostObject surface) { return static_cast<SurfaceData*>(rt().instanceData(surface)); }
  SpriteData* sprite(HostObject s) { return static_cast<SpriteData*>(rt().instanceData(s)); }

  // Sprites made unattached with the given priorities, then attached in order.
  std::vector<HostObject> attachAll(HostObject surface, const std::vector<int>& priorities) {
    std::vector<HostObject> out;
    for (int p : priorities) {
      HostObject s = hold(rt().newObject("Sprite"));
      rt().set(s, "Priority", p);
      rt().call(surface, "Attach", {ref(s)});
      out.push_back(s);
    }
    return out;
  }
  std::vector<HostObject> order(HostObject surface) {
    std::vector<HostObject> out;
    const PtrArray& list = data(surface)->sprites;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.get<SpriteData>(i)->self);
    return out;
  }
  int placeOf(HostObject surface, HostObject s) {
    const auto o = order(surface);
    for (size_t i = 0; i < o.size(); ++i)
      if (o[i] == s) return int(i);
    return -1;
  }
};

TEST_F(SpriteList, TieBreaks) {
  struct Case {
    std::vector<int> listed;
    int changed;  // index (in attach order) of the sprite whose priority changes; -1: attach a new one
    int newPriority;
    int expectedPlace;
  };
  const Case cases[] = {
      {{1, 2, 2, 3, 5}, -1, 2, 3},    // a new 2 lands after both 2s
      {{0, 1, 2, 2, 3, 5}, 0, 2, 1},  // the front raised to 2 stops before both 2s
      {{1, 2, 2, 3, 5}, 4, 2, 3},     // the last lowered to 2 stops after both 2s
      {{1, 2, 2, 3, 5}, 1, 2, 1},     // unchanged: stays
      {{1, 2, 2, 3, 5}, 2, 3, 2},     // still fits between its neighbours
      {{4, 4, 4}, -1, 4, 3},         {{4, 4, 4}, -1, 3, 0},
  };
  for (const Case& c : cases) {
    auto [window, surface] = surfaceWindow(64, 64);
    std::vector<HostObject> sprites = attachAll(surface, c.listed);
    const std::vector<HostObject> before = order(surface);
    HostObject moved;
    if (c.changed < 0) {
      moved = attachAll(surface, {c.newPriority})[0];
    } else {
      moved = sprites[size_t(c.changed)];
      rt().set(moved, "Priority", c.newPriority);
    }
    EXPECT_EQ(placeOf(surface, moved), c.expectedPlace);
    // Everything else keeps its relative order.
    std::vector<HostObject> rest;
    for (HostObject s : order(surface))
      if (s != moved) rest.push_back(s);
    std::vector<HostObject> expectRest;
    for (HostObject s : before)
      if (s != moved) expectRest.push_back(s);
    EXPECT_EQ(rest, expectRest);
    rt().closeWindow(window);
  }
}

TEST_F(SpriteList, AttachingAgainChangesNothing) {
  auto [window, surface] = surfaceWindow(64, 64);
  std::vector<HostObject> s = attachAll(surface, {1, 1, 1});
  const int locks = rt().lockCount(s[0]);
  rt().call(surface, "Attach", {ref(s[0])});
  EXPECT_EQ(order(surface), s);
  EXPECT_EQ(rt().lockCount(s[0]), locks);
}

TEST_F(SpriteList, SharedBitmapCountsAndRelease) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  const int picLocks = rt().lockCount(pic);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(pic), 9, 0}));
  const PtrArray& cache = data(surface)->imageCache;
  ASSERT_EQ(cache.count, 1u);
  const ImageCacheEntry* entry = cache.get<ImageCacheEntry>(0);
  EXPECT_EQ(entry->refCount, 2u);
  EXPECT_NE(entry->bitmap, nullptr);
  EXPECT_EQ(sprite(a)->bitmap, sprite(b)->bitmap);
  EXPECT_EQ(rt().lockCount(pic), picLocks + 3);  // two sprites and the cache entry
  rt().call(a, "Close");
  ASSERT_EQ(cache.count, 1u);
  EXPECT_EQ(cache.get<ImageCacheEntry>(0)->refCount, 1u);
  rt().call(b, "Close");
  EXPECT_EQ(cache.count, 0u);
  EXPECT_EQ(rt().lockCount(pic), picLocks);
}

TEST_F(SpriteList, OnePictureOnTwoSurfacesAtTheirDepths) {
  HostObject w = window(200, 100);
  HostObject s8 = hold(rt().addControl(w, "SpriteSurface", 0, 0, 100, 100));
  HostObject s16 = hold(rt().addControl(w, "SpriteSurface", 100, 0, 100, 100));
  rt().set(s16, "Depth", 16);
  HostObject pic = solidPicture(8, 8, 0x00FF00);
  HostObject a = hold(rt().callObject(s8, "NewSprite", {ref(pic), 0, 0}));
  HostObject b = hold(rt().callObject(s16, "NewSprite", {ref(pic), 0, 0}));
  ASSERT_EQ(data(s8)->imageCache.count, 1u);
  ASSERT_EQ(data(s16)->imageCache.count, 1u);
  EXPECT_EQ(sprite(a)->bitmap->depth, 8);
  EXPECT_EQ(sprite(b)->bitmap->depth, 16);
  // Moving a sprite releases its bitmap there and acquires one here.
  rt().call(s16, "Attach", {ref(a)});
  EXPECT_EQ(data(s8)->imageCache.count, 0u);
  EXPECT_EQ(data(s8)->sprites.count, 0u);
  EXPECT_EQ(data(s16)->imageCache.get<ImageCacheEntry>(0)->refCount, 2u);
  EXPECT_EQ(sprite(a)->bitmap, sprite(b)->bitmap);
  EXPECT_EQ(sprite(a)->surface, data(s16));
}

TEST_F(SpriteList, DepthChangeKeepsCachedBitmaps) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject p = solidPicture(8, 8, 0x0000FF);
  HostObject q = solidPicture(8, 8, 0xFFFF00);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(p), 0, 0}));
  HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(q), 0, 0}));
  rt().call(surface, "Update");
  rt().set(surface, "Depth", 32);
  HostObject c = hold(rt().callObject(surface, "NewSprite", {ref(p), 0, 0}));
  EXPECT_EQ(sprite(c)->bitmap->depth, 8);  // the cached one, at the old depth
  rt().call(b, "Close");                   // q's entry goes
  rt().setObject(a, "Image", q);           // built anew, at the new depth
  EXPECT_EQ(sprite(a)->bitmap->depth, 32);
}

TEST_F(SpriteList, EntryWithoutBitmapStaysUntilTheCacheIsCleared) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject pic = solidPicture(8, 8, 0xFF00FF);
  const int picLocks = rt().lockCount(pic);
  kvFailBitmapCreations(1);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  kvFailBitmapCreations(0);
  const PtrArray& cache = data(surface)->imageCache;
  ASSERT_EQ(cache.count, 1u);
  const ImageCacheEntry* entry = cache.get<ImageCacheEntry>(0);
  // The section failed: the bitmap object exists but holds no pixels, or
  // there is none; either way nothing is drawn for the sprite.
  if (entry->bitmap) {
    EXPECT_EQ(entry->bitmap->colorBitmap, nullptr);
  }
  const bool noBitmap = entry->bitmap == nullptr;
  rt().call(a, "Close");
  // A sprite whose bitmap exists releases it; one without never does.
  if (noBitmap) {
    EXPECT_EQ(cache.count, 1u);
    rt().removeControl(surface);
    EXPECT_EQ(rt().lockCount(pic), picLocks);
  }
}

TEST_F(SpriteList, CloseClosesSpritesFromTheLast) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject pic = solidPicture(8, 8, 0xFF0000);
  std::vector<HostObject> s;
  for (int i = 0; i < 3; ++i) s.push_back(hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0})));
  SurfaceData* d = data(surface);
  rt().removeControl(surface);
  EXPECT_EQ(d->sprites.count, 0u);
  EXPECT_EQ(d->sprites.items, nullptr);
  EXPECT_EQ(d->imageCache.count, 0u);
  EXPECT_EQ(d->imageCache.items, nullptr);
  EXPECT_EQ(d->screenBuffer, nullptr);
  EXPECT_EQ(d->blitter, nullptr);
  for (HostObject o : s) {
    EXPECT_EQ(sprite(o)->surface, nullptr);
    EXPECT_EQ(rt().getObject(o, "Image"), nullptr);
  }
}

// In the designer no bitmap can be made (the surface has no blitter): the
// cache still counts the picture, and only the close's clearing removes it.
class DesignerSpriteList : public SpriteList {
 protected:
  void configure(host::Settings& settings) override { settings.runtime = false; }
};

TEST_F(DesignerSpriteList, EntryWithoutBitmapGoesOnlyWithTheClose) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject pic = solidPicture(8, 8, 0xFF00FF);
  const int picLocks = rt().lockCount(pic);
  HostObject a = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  HostObject b = hold(rt().callObject(surface, "NewSprite", {ref(pic), 0, 0}));
  const PtrArray& cache = data(surface)->imageCache;
  ASSERT_EQ(cache.count, 1u);
  EXPECT_EQ(cache.get<ImageCacheEntry>(0)->bitmap, nullptr);
  EXPECT_EQ(cache.get<ImageCacheEntry>(0)->refCount, 2u);
  EXPECT_EQ(sprite(a)->bitmap, nullptr);
  rt().call(a, "Close");
  rt().call(b, "Close");
  EXPECT_EQ(cache.count, 1u);
  EXPECT_EQ(rt().lockCount(pic), picLocks + 1);
  rt().removeControl(surface);
  EXPECT_EQ(cache.count, 0u);
  EXPECT_EQ(rt().lockCount(pic), picLocks);
}

}  // namespace
