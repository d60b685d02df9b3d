// Tile painting when the host gives no tile picture or no graphics for it.
// Alone in its executable: the plugin keeps a service once it has found it,
// so these services must not have been asked for before.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bitmap/blitter.h"
#include "bitmap/surface_bitmap.h"
#include "platform/device.h"
#include "tests/bitmap_pixels.h"
#include "tests/support/windows_skip.h"

namespace {

int gCalls = 0;
extern "C" void countingHandler(HostObject, HostObject, int32_t, int32_t) { ++gCalls; }

class BitmapWithheld : public bitmaptest::BitmapFixture {
 protected:
  void configure(host::Settings& settings) override {
    settings.withheld = {"newPicture", "pluginPictureGraphicsGetter"};
  }
};

TEST_F(BitmapWithheld, MissingTilePictureOrGraphicsSkipsTheTileAndIsTriedAgain) {
  KV_NEEDS_DEVICE();
  Blitter blitter;
  std::unique_ptr<SurfaceBitmap> bitmap(blitter.newBitmap(64, 64, 16));
  kvClearDebugOutput();
  bitmap->paintTile(&countingHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(std::string(kvDebugOutput()), "new sTilePic is nil\n");
  EXPECT_EQ(sTilePic, nullptr);
  EXPECT_EQ(sTilePicDepth, 16);
  EXPECT_EQ(gCalls, 0);

  // The next tile asks again; now the picture comes but no graphics for it.
  rt().settings().withheld.erase("newPicture");
  kvClearDebugOutput();
  bitmap->paintTile(&countingHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(std::string(kvDebugOutput()), "g is nil\n");
  EXPECT_NE(sTilePic, nullptr);
  EXPECT_EQ(rt().pictureDepth(sTilePic), 16);
  EXPECT_EQ(rt().pluginHeldPictures(), 1u);
  EXPECT_EQ(gCalls, 0);

  rt().settings().withheld.clear();
  kvClearDebugOutput();
  bitmap->paintTile(&countingHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(std::string(kvDebugOutput()), "");
  EXPECT_EQ(gCalls, 1);
}

}  // namespace
