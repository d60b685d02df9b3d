// The plugin's process-wide switches and the state it keeps at file scope,
// for the tests that link its code: each guard sets what it names when made
// and puts it back when it goes, so that a test that stops at a failed
// ASSERT leaves the next test in the mode it expects.
#pragma once

#include "bitmap/surface_bitmap.h"
#include "compose/compose.h"
#include "compose/rect_cells.h"
#include "compose/reference_walks.h"

namespace kvtest {

// How the compositions walk the sprites: by the reference walks for the
// scope, or by the fast paths, by the overlaps kept from the last
// composition or over every sprite.
class ComposeWalks {
 public:
  ComposeWalks(bool reference, bool keptOverlaps)
      : reference_(composeReference()), keptOverlaps_(composeKeptOverlaps()) {
    setComposeReference(reference);
    setComposeKeptOverlaps(keptOverlaps);
  }
  ~ComposeWalks() {
    setComposeReference(reference_);
    setComposeKeptOverlaps(keptOverlaps_);
  }
  ComposeWalks(const ComposeWalks&) = delete;
  ComposeWalks& operator=(const ComposeWalks&) = delete;

 private:
  bool reference_;
  bool keptOverlaps_;
};

// The sets of rectangles find no room for their cells (past the first
// `room` rectangles) for the scope; they find it again after it, as every
// test starts.
class PlacingFails {
 public:
  explicit PlacingFails(uint32_t room) { RectCells::failPlacing(true, room); }
  ~PlacingFails() { RectCells::failPlacing(false); }
  PlacingFails(const PlacingFails&) = delete;
  PlacingFails& operator=(const PlacingFails&) = delete;
};

// The library's tile canvas belongs to the host it was made on: forgotten
// when the guard is made, before a host of the scope's own, and again when
// it goes, after that host, so that no later host is handed a released
// picture. Make the guard before the host and let it go after it.
class ForgetTileCanvas {
 public:
  ForgetTileCanvas() { forget(); }
  ~ForgetTileCanvas() { forget(); }
  ForgetTileCanvas(const ForgetTileCanvas&) = delete;
  ForgetTileCanvas& operator=(const ForgetTileCanvas&) = delete;

 private:
  static void forget() {
    sTilePic = nullptr;
    sTilePicDepth = -1;
  }
};

}  // namespace kvtest
