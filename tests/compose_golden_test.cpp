// Golden frames: one fixed scene of overlapping sprites at several
// priorities over a tiled background, composed over a few frames at each
// depth. Each frame must equal the reference drawn here and have the
// checksum stored below; when one differs, the expected and actual pictures
// are written as PNG under compose_golden/ in the build folder.
#include <gtest/gtest.h>

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "compose_world.h"

namespace {

using composetest::SpriteState;

class Golden : public composetest::WorldFixture {
 protected:
  // The expected and actual frame as PNG files, for a person to compare.
  void keepPictures(const std::string& name) {
    std::filesystem::create_directories("compose_golden");
    const std::string base = "compose_golden/" + name;
    saveFrame(expectedFrame(scrollX(), scrollY(), width_, height_, sprites_), width_, height_, depth_,
              base + "-expected.png");
    rt().saveWindowPng(window_, base + "-actual.png");
    ADD_FAILURE() << "pictures written to " << base << "-expected.png and -actual.png";
  }
};

TEST_F(Golden, FixedSceneAtEveryDepth) {
  struct Expected {
    int depth;
    std::vector<uint32_t> checksums;  // one per frame
  };
  const Expected expected[] = {
      // Every colour of the scene is one that depths 8 and 32 keep exactly.
      {8, {0xb4486adbu, 0xa10d56eeu, 0x49d0836fu, 0x4deeb969u, 0x6c1a1c2du}},
      {16, {0xbb90b349u, 0x01fcc0a4u, 0x46903724u, 0x78f4ebffu, 0x9c29da17u}},
      {32, {0xb4486adbu, 0xa10d56eeu, 0x49d0836fu, 0x4deeb969u, 0x6c1a1c2du}},
  };
  makeBackdrop(100, 50);
  makeBlotchyPictures(4);
  const int solid = addSolid(40, 30, composetest::level(2, 2, 5));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.depth);
    sprites_.clear();
    resetTiles();
    open(240, 160, e.depth);
    // Priorities 5, 1, 9, 3, 7 over one another near the middle.
    const int32_t priorities[] = {5, 1, 9, 3, 7};
    const int32_t places[][2] = {{60, 40}, {80, 55}, {95, 35}, {50, 70}, {110, 60}};
    for (int i = 0; i < 5; ++i) setPriority(add(i % 4, places[i][0], places[i][1]), priorities[i]);
    SpriteState& box = add(solid, 180, 120);  // across the bottom right corner
    setPriority(box, 4);
    const std::vector<std::function<void()>> frames = {
        [] {},
        [&] {
          move(sprites_[0], 70, 50);   // under the priority 9 sprite
          move(sprites_[2], 130, 20);  // out from over the others
          move(box, 100, 60);
        },
        [&] { scroll(37, -21); },
        [&] {
          setPicture(sprites_[1], 3);
          close(sprites_[3]);
          setPriority(sprites_[4], 0);
          setPicture(sprites_[4], 2);
        },
        [&] {
          setTileKind(1, 0, 2);
          rt().call(surface_, "PaintTile", {1, 0});
          scroll(-70, 64);
        },
    };
    std::vector<uint32_t> got;
    for (size_t f = 0; f < frames.size(); ++f) {
      SCOPED_TRACE(f);
      frames[f]();
      update();
      EXPECT_TRUE(showsWorld());
      got.push_back(rt().windowChecksum(window_, 0, 0, width_, height_));
      if (got.back() != e.checksums[f]) {
        keepPictures("depth" + std::to_string(e.depth) + "-frame" + std::to_string(f));
        std::cerr << "frame " << f << " at depth " << e.depth << ": checksum 0x" << std::hex << got.back() << std::dec
                  << "\n";
      }
    }
  }
}

}  // namespace
