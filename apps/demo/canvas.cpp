/*
 * Turns shapes into host drawing calls, subtracting the canvas origin on the way. Discs, rings and
 * polygons work out which columns to fill on each row and hand them to span, while rectangles,
 * lines and pixels go straight to the host. Pen holds the picture during drawing and passes its
 * lock on through take.
 */
#include "apps/demo/canvas.h"

#include <algorithm>

#include "apps/demo/fixed.h"

namespace demo {

Canvas::Canvas(host::Runtime& rt, HostObject graphics, int width, int height, int originX, int originY)
    : rt_(rt), g_(graphics), width_(width), height_(height), ox_(originX), oy_(originY) {}

void Canvas::color(host::Color c) { rt_.setForeColor(g_, c); }

void Canvas::rect(int x, int y, int w, int h) { rt_.fillRect(g_, x - ox_, y - oy_, w, h); }

void Canvas::line(int x1, int y1, int x2, int y2) { rt_.drawLine(g_, x1 - ox_, y1 - oy_, x2 - ox_, y2 - oy_); }

void Canvas::pixel(int x, int y, host::Color c) { rt_.setPixel(g_, x - ox_, y - oy_, c); }

void Canvas::picture(HostObject p, int x, int y) { rt_.drawPicture(g_, p, x - ox_, y - oy_); }

void Canvas::span(int y, int x0, int x1) {
  // Clips columns; ring and polygon have already limited y to the rows of the graphics.
  x0 = std::max(x0, ox_);
  x1 = std::min(x1, ox_ + width_ - 1);
  if (x0 <= x1) rt_.fillRect(g_, x0 - ox_, y - oy_, x1 - x0 + 1, 1);
}

void Canvas::disc(int cx, int cy, int r, bool alternate) { ring(cx, cy, r, -1, alternate); }

void Canvas::ring(int cx, int cy, int r, int inner, bool alternate) {
  if (r < 0) return;
  const int top = std::max(cy - r, oy_), bottom = std::min(cy + r, oy_ + height_ - 1);
  for (int y = top; y <= bottom; ++y) {
    if (alternate && (y & 1)) continue;
    const int dy = y - cy;
    const int half = isqrt(int64_t(r) * r + r - int64_t(dy) * dy);  // r + 1/2, squared, rounded down
    // Rows beyond the hole are solid. Below, isqrt of a negative value would give 0 and leave out
    // the middle pixel.
    if (inner < 0 || dy * dy > inner * inner + inner) {
      span(y, cx - half, cx + half);
      continue;
    }
    const int hole = isqrt(int64_t(inner) * inner + inner - int64_t(dy) * dy);
    span(y, cx - half, cx - hole - 1);
    span(y, cx + hole + 1, cx + half);
  }
}

void Canvas::polygon(const std::vector<Point>& p) {
  if (p.size() < 3) return;
  int minY = p[0].y, maxY = p[0].y;
  for (const Point& q : p) {
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  const int top = std::max(minY >> 4, oy_), bottom = std::min(maxY >> 4, oy_ + height_ - 1);
  std::vector<int> xs;
  for (int y = top; y <= bottom; ++y) {
    const int sy = y * 16 + 8;  // the row's centre
    xs.clear();
    for (size_t i = 0; i < p.size(); ++i) {
      const Point& a = p[i];
      const Point& b = p[(i + 1) % p.size()];
      // Treating an end on the row as above it counts a shared corner once and skips level edges,
      // which would divide by zero.
      if ((a.y <= sy) == (b.y <= sy)) continue;
      xs.push_back(a.x + int(int64_t(sy - a.y) * (b.x - a.x) / (b.y - a.y)));
    }
    std::sort(xs.begin(), xs.end());
    // Pixels whose centres lie between each pair of crossings.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Crossings at 24 and 56 fill pixels 1 and 2, whose centres are 24 and 40; a centre on the
      // right-hand crossing is left out.
      const int x0 = (xs[i] + 7) >> 4, x1 = ((xs[i + 1] + 7) >> 4) - 1;
      if (x0 <= x1) span(y, x0, x1);
    }
  }
}

void Canvas::outline(const std::vector<Point>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    line(a.x >> 4, a.y >> 4, b.x >> 4, b.y >> 4);
  }
}

Pen::Pen(host::Runtime& rt, int w, int h)
    : rt_(rt), picture_(rt.newPicture(w, h, 32)), graphics_(rt.graphicsOf(picture_)), canvas_(rt, graphics_, w, h) {}

Pen::~Pen() {
  rt_.unlock(graphics_);
  if (picture_) rt_.unlock(picture_);
}

HostObject Pen::take() {
  HostObject p = picture_;
  // Keeps the destructor from unlocking what the caller now holds; a second take returns null.
  picture_ = nullptr;
  return p;
}

}  // namespace demo
