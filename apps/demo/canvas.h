// Drawing shapes with a host graphics object, the way an application of the
// host draws: ForeColor, FillRect, DrawLine, Pixel and DrawPicture. Shapes
// are filled a row span at a time, so a disc costs one FillRect per row.
//
// A canvas has an origin: shape coordinates are given in the canvas's own
// space (for a tile, world coordinates) and the canvas subtracts the origin.
// Rows outside the graphics' width x height are skipped before any call.
#pragma once

#include <stdint.h>

#include <vector>

#include "host/host.h"

namespace demo {

struct Point {
  int x, y;
};

class Canvas {
 public:
  // Draws with `graphics` (lent, not held) whose pixels are width x height.
  Canvas(host::Runtime& rt, HostObject graphics, int width, int height, int originX = 0, int originY = 0);

  void color(host::Color c);
  void rect(int x, int y, int w, int h);
  void line(int x1, int y1, int x2, int y2);
  void pixel(int x, int y, host::Color c);
  void picture(HostObject p, int x, int y);
  // Every pixel whose centre lies within radius r of (cx, cy); with
  // `alternate`, only the even rows, which lets what is under it show through.
  void disc(int cx, int cy, int r, bool alternate = false);
  // The disc of radius r less the one of radius inner.
  void ring(int cx, int cy, int r, int inner, bool alternate = false);
  // A closed polygon in sixteenths of a pixel, filled by the even-odd rule
  // at the centre of each pixel row.
  void polygon(const std::vector<Point>& sixteenths);
  // A closed outline through the same points, in whole pixels.
  void outline(const std::vector<Point>& sixteenths);
  // Row y from x0 to x1 inclusive, clipped to the graphics.
  void span(int y, int x0, int x1);
  // Whether the rectangle from (left, top) to (right, bottom) inclusive
  // overlaps the graphics; shapes outside it need no drawing at all.
  bool touches(int left, int top, int right, int bottom) const {
    return right >= ox_ && left < ox_ + width_ && bottom >= oy_ && top < oy_ + height_;
  }
  // The first and last row of the graphics, in the canvas's coordinates.
  int top() const { return oy_; }
  int bottom() const { return oy_ + height_ - 1; }

 private:
  host::Runtime& rt_;
  HostObject g_;
  int width_, height_, ox_, oy_;
};

// A fresh picture of w x h (white, the transparent colour) and a canvas on
// it; the picture's lock belongs to the caller, the graphics to the pen.
class Pen {
 public:
  Pen(host::Runtime& rt, int w, int h);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  Canvas& canvas() { return canvas_; }
  // The picture, whose lock passes to the caller.
  HostObject take();

 private:
  host::Runtime& rt_;
  HostObject picture_;
  HostObject graphics_;
  Canvas canvas_;
};

}  // namespace demo
