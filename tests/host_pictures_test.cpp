// Pictures: blank at each depth with the exact pixel formats, their
// description for the plugin, "drawPicturePrimitive", "newPicture", PNG.

#ifndef _WIN32
#include <png.h>
#endif
#include <stdio.h>
#include <string.h>

#include "support/fake_plugin.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

namespace fake = kvtest::fake;

// The fake plugin lets a test fetch a host service by name and call it just as a plugin would,
// next to the application's own calls on rt().
class Pictures : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }

  template <class F>
  F service(const char* name) {
    // The cast is unchecked: F must be the type of the named service, or the call goes wrong.
    return reinterpret_cast<F>(fake::service(name));
  }

  // The raw bytes of pixel (x, y) of the picture's DIB section.
  std::vector<uint8_t> raw(HostObject picture, int32_t x, int32_t y) {
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section, so the size it returns also
    // proves the kind of bitmap.
    EXPECT_EQ(GetObjectA(rt().pictureBitmap(picture), sizeof(ds), &ds), int(sizeof(ds)));
    const int bytes = ds.dsBm.bmBitsPixel / 8;
    // A row takes bmWidthBytes, padding included, so that and not width times pixel size is the
    // step from one row to the next. The bytes are copied out and stay valid after the picture is
    // gone.
    const uint8_t* p = static_cast<const uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes + x * bytes;
    return std::vector<uint8_t>(p, p + bytes);
  }

  std::string tempPath(const char* name) { return ::testing::TempDir() + "kv_host_" + name; }
};

using Bytes = std::vector<uint8_t>;

TEST_F(Pictures, BlankPicturesAreWhiteInTheFormatOfTheirDepth) {
  KV_NEEDS_DEVICE();
  struct Case {
    int32_t depth;
    Bytes white;
    int32_t rowBytes;  // for width 3
  } cases[] = {{8, {215}, 4}, {16, {0xFF, 0x7F}, 8}, {24, {0xFF, 0xFF, 0xFF}, 12}, {32, {0xFF, 0xFF, 0xFF, 0x00}, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    // Counted before the picture exists, so that its one GDI object and one DC can be seen to come
    // and to go.
    const int gdi = kvLiveGdiObjects(), dcs = kvLiveDCs();
    HostObject p = rt().newPicture(3, 2, c.depth);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kvLiveGdiObjects(), gdi + 1);
    EXPECT_EQ(kvLiveDCs(), dcs + 1);
    EXPECT_EQ(rt().pictureWidth(p), 3);
    EXPECT_EQ(rt().pictureHeight(p), 2);
    EXPECT_EQ(rt().pictureDepth(p), c.depth);
    EXPECT_EQ(rt().get(p, "Depth"), c.depth);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(raw(p, x, y), c.white) << x << "," << y;
    EXPECT_EQ(rt().picturePixel(p, 2, 1), 0xFFFFFFu);
    PictureDescription d{};
    service<lockPictureDescriptionFn>("lockPictureDescription")(p, &d);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.rowBytes, c.rowBytes);
    service<unlockPictureDescriptionFn>("unlockPictureDescription")(p);
    // The picture was not passed to hold, so this is its last lock and must free the bitmap and
    // the DC at once.
    rt().unlock(p);
    EXPECT_EQ(kvLiveGdiObjects(), gdi);
    EXPECT_EQ(kvLiveDCs(), dcs);
  }
}

TEST_F(Pictures, ColoursAreStoredAtTheNearestValueOfEachDepth) {
  struct Case {
    int32_t depth;
    host::Color color;
    Bytes stored;
    host::Color readBack;
  } cases[] = {
      {8, 0x000000, {0}, 0x000000},
      {8, 0xFFFFFF, {215}, 0xFFFFFF},
      {8, 0xFF0000, {180}, 0xFF0000},
      {8, 0x00FF00, {30}, 0x00FF00},
      {8, 0x0000FF, {5}, 0x0000FF},
      {8, 0x193366, {8}, 0x003366},
      {8, 0x1A4C4D, {44}, 0x333366},
      {16, 0x123456, {0xCA, 0x08}, 0x103152},
      {16, 0xFFFFFF, {0xFF, 0x7F}, 0xFFFFFF},
      {24, 0x123456, {0x56, 0x34, 0x12}, 0x123456},
      {32, 0x123456, {0x56, 0x34, 0x12, 0x00}, 0x123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + " colour " + std::to_string(c.color));
    HostObject p = hold(rt().newPicture(2, 1, c.depth));
    rt().setPicturePixel(p, 1, 0, c.color);
    EXPECT_EQ(raw(p, 1, 0), c.stored);
    EXPECT_EQ(rt().picturePixel(p, 1, 0), c.readBack);
    EXPECT_EQ(rt().picturePixel(p, 0, 0), 0xFFFFFFu) << "its neighbour is untouched";
    drop(p);
  }
}

TEST_F(Pictures, TheDepth8PaletteIsTheColourCubeThenBlack) {
  DIBSECTION ds{};
  HostObject p = hold(rt().newPicture(1, 1, 8));
  ASSERT_EQ(GetObjectA(rt().pictureBitmap(p), sizeof(ds), &ds), int(sizeof(ds)));
  HostObject g = hold(rt().graphicsOf(p));
  HDC dc = rt().graphicsDC(g);
  for (int i = 0; i < 256; ++i) {
    // Writes the index straight into the only pixel and lets GDI translate it through the palette.
    // Entry 44 gives 44/36 = 1, 44/6%6 = 1 and 44%6 = 2, so RGB(51, 51, 102).
    static_cast<uint8_t*>(ds.dsBm.bmBits)[0] = uint8_t(i);
    const COLORREF expected = i < 216 ? RGB(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6)) : 0;
    EXPECT_EQ(GetPixel(dc, 0, 0), expected) << "entry " << i;
  }
}

TEST_F(Pictures, OnlyTheKnownDepthsAndPositiveSizesAreMade) {
  KV_NEEDS_DEVICE();
  for (int32_t depth : {0, 1, 4, 15, 64, -8}) EXPECT_EQ(rt().newPicture(2, 2, depth), nullptr) << depth;
  EXPECT_EQ(rt().newPicture(0, 2, 32), nullptr);
  EXPECT_EQ(rt().newPicture(2, -1, 32), nullptr);
  auto make = service<newPictureFn>("newPicture");
  EXPECT_EQ(make(64, 64, 0), nullptr);
  // Size and depth are valid here, so the null comes from the failed creation alone.
  kvFailBitmapCreations(1);
  EXPECT_EQ(make(64, 64, 8), nullptr) << "GDI refused the section";
  // A refused picture leaves no half-made object behind.
  EXPECT_EQ(rt().liveObjects(), 0u);
}

TEST_F(Pictures, PicturesMadeForThePluginAreCountedAsItsOwn) {
  auto make = service<newPictureFn>("newPicture");
  // Alive through the whole test but made by the application, so it must never show in the
  // plugin's count.
  HostObject mine = hold(rt().newPicture(4, 4, 8));
  HostObject tile = make(64, 64, 16);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(rt().lockCount(tile), 1);
  EXPECT_EQ(rt().pictureDepth(tile), 16);
  EXPECT_EQ(rt().picturePixel(tile, 63, 63), 0xFFFFFFu);
  EXPECT_EQ(rt().pluginHeldPictures(), 1u);
  // Released through the service, as a plugin would do it; this was the tile's only lock.
  service<KOVAUnlockObjectFn>("KOVAUnlockObject")(tile);
  EXPECT_EQ(rt().pluginHeldPictures(), 0u);
  EXPECT_TRUE(rt().isLive(mine));
}

TEST_F(Pictures, DescriptionLocksNestAndAnUnbalancedUnlockIsAHostError) {
  HostObject p = hold(rt().newPicture(5, 7, 24));
  auto lockDesc = service<lockPictureDescriptionFn>("lockPictureDescription");
  auto unlockDesc = service<unlockPictureDescriptionFn>("unlockPictureDescription");
  PictureDescription d{};
  lockDesc(p, &d);
  lockDesc(p, &d);
  EXPECT_EQ(rt().pictureDescriptionLocks(p), 2);
  unlockDesc(p);
  unlockDesc(p);
  EXPECT_EQ(rt().pictureDescriptionLocks(p), 0);
  EXPECT_TRUE(rt().hostErrors().empty());
  // One unlock too many: the count stays at 0 instead of going negative, and the host records one
  // error.
  unlockDesc(p);
  EXPECT_EQ(rt().pictureDescriptionLocks(p), 0);
  EXPECT_EQ(rt().hostErrors().size(), 1u);
  rt().clearHostErrors();
}

TEST_F(Pictures, DrawPicturePrimitiveCopiesThePictureIntoTheRectangle) {
  // A 4 x 3 picture, each pixel its own colour, into a window at (5, 2).
  HostObject p = patternPicture(4, 3, [](int32_t x, int32_t y) { return host::Color(x * 0x40 << 16 | y * 0x40); });
  HostObject w = window(8, 6);
  HostObject g = hold(rt().graphicsOf(w));
  auto draw = service<drawPicturePrimitiveFn>("drawPicturePrimitive");
  // The order is top, left, bottom, right, with the last two exclusive: rows 2 to 4 and columns 5
  // to 8. Column 8 lies outside the window and is cut off.
  const ControlBounds rect{2, 5, 5, 9};
  draw(rt().graphicsDC(g), p, &rect, 0);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // The window is 8 wide: columns 5..7 of it get columns 0..2 of the picture.
      const bool inside = x >= 5 && y >= 2 && y < 5;
      const host::Color expected = inside ? host::Color((x - 5) * 0x40 << 16 | (y - 2) * 0x40) : 0;
      EXPECT_EQ(rt().windowPixel(w, x, y), expected) << x << "," << y;
    }
  }
  // A rectangle smaller than the picture takes only what it holds.
  rt().fillRect(g, 0, 0, 8, 6);
  // One row of two columns. Pixels (2, 0) and (0, 1) would be 0x800000 and 0x000040 if the picture
  // were drawn past the rectangle.
  const ControlBounds small{0, 0, 1, 2};
  draw(rt().graphicsDC(g), p, &small, 0);
  EXPECT_EQ(rt().windowPixel(w, 1, 0), 0x400000u);
  EXPECT_EQ(rt().windowPixel(w, 2, 0), 0u);
  EXPECT_EQ(rt().windowPixel(w, 0, 1), 0u);
  EXPECT_EQ(rt().serviceCalls("drawPicturePrimitive"), 2);
}

TEST_F(Pictures, PngRoundTripKeepsThePixels) {
  KV_NEEDS_PNG_READER();
  for (int32_t depth : {8, 16, 24, 32}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // The largest channel values are 6*37 = 222, 4*51 = 204 and 10*23 = 230, so none spills into
    // the next channel.
    HostObject p = patternPicture(
        7, 5, [](int32_t x, int32_t y) { return host::Color((x * 37) << 16 | (y * 51) << 8 | ((x + y) * 23)); }, depth);
    const std::string path = tempPath(("round" + std::to_string(depth) + ".png").c_str());
    ASSERT_TRUE(rt().savePicturePng(p, path));
    HostObject q = hold(rt().loadPicture(path));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rt().pictureDepth(q), 32);
    ASSERT_EQ(rt().pictureWidth(q), 7);
    ASSERT_EQ(rt().pictureHeight(q), 5);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(rt().picturePixel(q, x, y), rt().picturePixel(p, x, y)) << x << "," << y;
    remove(path.c_str());
  }
}

TEST_F(Pictures, PngTransparencyComesOutWhiteAndUnreadableFilesGiveNull) {
  KV_NEEDS_PNG_READER();
#ifndef _WIN32
  const std::string path = tempPath("alpha.png");
  // An opaque red, a fully transparent blue and an opaque 10, 20, 30. The blue must vanish into
  // white, while the third comes back as 0x0A141E.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 0, 10, 20, 30, 255};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  // The 12 is the length of a row: three pixels of four components.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba, 12, nullptr));
  HostObject p = hold(rt().loadPicture(path));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(rt().picturePixel(p, 0, 0), 0xFF0000u);
  EXPECT_EQ(rt().picturePixel(p, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(rt().picturePixel(p, 2, 0), 0x0A141Eu);
  remove(path.c_str());
  EXPECT_EQ(rt().loadPicture(tempPath("missing.png")), nullptr);
  const std::string text = tempPath("not.png");
  FILE* f = fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a picture", f);
  fclose(f);
  EXPECT_EQ(rt().loadPicture(text), nullptr);
  remove(text.c_str());
#endif
}

}  // namespace
