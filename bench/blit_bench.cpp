// BitBlt throughput on the stand-in, each case beside memcpy of the same
// number of bytes in the same run. Every BitBlt case reports `vs_memcpy`,
// its bytes per second over those of the memcpy case just before it.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/win32.h"

namespace {

// A bitmap selected into its own memory DC. Depth 1 comes from CreateBitmap,
// as the engine's masks do.
class Surface {
 public:
  Surface(int width, int height, int depth) {
    if (depth == 1) {
      bitmap_ = CreateBitmap(width, height, 1, 1, nullptr);
    } else {
      std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
      auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
      h->biSize = sizeof(BITMAPINFOHEADER);
      h->biWidth = width;
      h->biHeight = -height;
      h->biPlanes = 1;
      h->biBitCount = WORD(depth);
      h->biCompression = BI_RGB;
      auto* colors = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
      for (int i = 0; i < 216; ++i)
        colors[i] = RGBQUAD{BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0};
      void* bits = nullptr;
      bitmap_ =
          CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
      const size_t bytes = size_t((width * depth + 31) / 32 * 4) * size_t(height);
      for (size_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(bits)[i] = uint8_t(i * 131 + 7);
    }
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Frees the bitmap for selection into other DCs.
  void detach() { SelectObject(dc_, old_); }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

using Clock = std::chrono::steady_clock;

double memcpyRate = 0;  // bytes per second of the last memcpy case

double rate(int64_t bytes, Clock::duration elapsed) {
  return double(bytes) / std::chrono::duration<double>(elapsed).count();
}

// Buffers on a cache line, as the stand-in allocates pixels, so that both
// sides of the comparison meet the same memory layout.
struct Buffer {
  explicit Buffer(size_t bytes) : data(static_cast<uint8_t*>(aligned_alloc(64, (bytes + 63) & ~size_t{63}))) {
    memset(data, 0x5A, bytes);
  }
  ~Buffer() { free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* data;
};

void runMemcpy(benchmark::State& state, size_t bytes) {
  Buffer src(bytes), dst(bytes);
  const auto start = Clock::now();
  for (auto _ : state) {
    memcpy(dst.data, src.data, bytes);
    benchmark::ClobberMemory();
  }
  const int64_t total = int64_t(state.iterations()) * int64_t(bytes);
  memcpyRate = rate(total, Clock::now() - start);
  state.counters["vs_memcpy"] = 1;  // every row carries the counter, as the CSV report requires
  state.SetBytesProcessed(total);
}

template <class Body>
void runBlits(benchmark::State& state, size_t bytes, Body body) {
  const auto start = Clock::now();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  const int64_t total = int64_t(state.iterations()) * int64_t(bytes);
  state.counters["vs_memcpy"] = memcpyRate > 0 ? rate(total, Clock::now() - start) / memcpyRate : 0;
  state.SetBytesProcessed(total);
}

const char* ropName(DWORD rop) {
  switch (rop) {
    case SRCCOPY: return "SRCCOPY";
    case SRCAND: return "SRCAND";
    default: return "SRCPAINT";
  }
}

// The masked copy's raster operation: the destination kept where the mask is
// white (transparent), the source taken where it is black.
constexpr DWORD kMasked = MAKEROP4(DSTCOPY, SRCCOPY);

// A round sprite's mask: opaque (0) inside the circle, transparent (1) outside.
void circleMask(Surface& mask, int size) {
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
      SetPixel(mask.dc(), x, y, dx * dx + dy * dy > size * size ? 0x00FFFFFF : 0);
    }
}

// A rectangle copy between two bitmaps of one depth, and its memcpy.
void registerCopy(const std::string& name, int depth, DWORD rop, int width, int height) {
  const size_t bytes = size_t(width) * size_t(height) * size_t(depth / 8);
  benchmark::RegisterBenchmark((name + "/memcpy").c_str(), runMemcpy, bytes);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    Surface src(width, height, depth), dst(width, height, depth);
    runBlits(state, bytes, [&] { BitBlt(dst.dc(), 0, 0, width, height, src.dc(), 0, 0, rop); });
  });
}

// The engine's masked copy of a sprite: one MaskBlt of its colours through
// its monochrome mask onto a screen-sized bitmap. With `dcs`, it also makes
// and deletes its two memory DCs, as every copy of the engine does.
void registerSprite(int depth, bool dcs) {
  const int size = 32;
  const size_t bytes = size_t(size) * size * size_t(depth / 8);
  const std::string name = "MaskedSprite32/depth" + std::to_string(depth) + (dcs ? "/withDCs" : "");
  benchmark::RegisterBenchmark((name + "/memcpy").c_str(), runMemcpy, bytes);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    Surface screen(640, 480, depth), colour(size, size, depth), mask(size, size, 1);
    circleMask(mask, size);
    if (!dcs) {
      runBlits(state, bytes,
               [&] { MaskBlt(screen.dc(), 100, 100, size, size, colour.dc(), 0, 0, mask.bitmap(), 0, 0, kMasked); });
      return;
    }
    screen.detach();
    colour.detach();
    mask.detach();
    runBlits(state, bytes, [&] {
      HDC s = CreateCompatibleDC(nullptr);
      HGDIOBJ oldS = SelectObject(s, colour.bitmap());
      HDC d = CreateCompatibleDC(nullptr);
      HGDIOBJ oldD = SelectObject(d, screen.bitmap());
      MaskBlt(d, 100, 100, size, size, s, 0, 0, mask.bitmap(), 0, 0, kMasked);
      SelectObject(s, oldS);
      SelectObject(d, oldD);
      DeleteDC(d);
      DeleteDC(s);
    });
  });
}

// The engine's copies in a scene, at the depth of its buffers (8, 16, or 24
// for depth 32): sprites of 32 x 32 drawn onto the screen buffer by a masked
// copy (the colours at the buffers' depth through the monochrome mask) and
// erased by a copy from the background buffer, each through two fresh
// memory DCs as the engine's raster copy makes them; positions spread over
// the whole screen, as a scene of many sprites leaves them. With `dcs`
// false, every bitmap stays in a DC of its own and only the copy is timed.
class SceneCopies {
 public:
  static constexpr int kSize = 32, kPositions = 1024;

  explicit SceneCopies(int depth)
      : screen_(640, 480, depth), background_(640, 480, depth), colour_(kSize, kSize, depth), mask_(kSize, kSize, 1) {
    circleMask(mask_, kSize);
    uint32_t seed = 12345;
    for (POINT& p : positions_) {
      seed = seed * 1103515245u + 12345u;
      p.x = LONG((seed >> 8) % (640 - kSize));
      seed = seed * 1103515245u + 12345u;
      p.y = LONG((seed >> 8) % (480 - kSize));
    }
    // Each part is cut for the position after the one it is drawn beside,
    // the one next() gives with it.
    for (int i = 0; i < kPositions; ++i) {
      const POINT p = positions_[(i + 1) % kPositions];
      auto cut = [&](LONG at, int& from, int& size) {
        // The cells the sprite lies on along one axis, and a run of them.
        const int first = int(at) >> 3, count = (int(at) + kSize - 1) / 8 - first + 1;
        seed = seed * 1103515245u + 12345u;
        const int c0 = first + int((seed >> 8) % unsigned(count));
        seed = seed * 1103515245u + 12345u;
        const int c1 = c0 + int((seed >> 8) % unsigned(first + count - c0));
        const int lo = std::max(int(at), 8 * c0), hi = std::min(int(at) + kSize, 8 * c1 + 8);
        from = lo - int(at);
        size = hi - lo;
      };
      cut(p.x, parts_[i].x, parts_[i].width);
      cut(p.y, parts_[i].y, parts_[i].height);
    }
  }

  // The bitmaps leave their own DCs, to be selected into fresh ones.
  void detach() {
    screen_.detach();
    background_.detach();
    colour_.detach();
    mask_.detach();
  }

  void erase(bool dcs) {
    const POINT p = next();
    if (dcs) {
      rasterCopy(background_.bitmap(), p, screen_.bitmap(), p, kSize, kSize, SRCCOPY);
    } else {
      BitBlt(screen_.dc(), p.x, p.y, kSize, kSize, background_.dc(), p.x, p.y, SRCCOPY);
    }
  }

  void draw(bool dcs) {
    const POINT p = next(), origin{0, 0};
    if (dcs) {
      rasterCopy(colour_.bitmap(), origin, screen_.bitmap(), p, kSize, kSize, kMasked, mask_.bitmap());
    } else {
      MaskBlt(screen_.dc(), p.x, p.y, kSize, kSize, colour_.dc(), 0, 0, mask_.bitmap(), 0, 0, kMasked);
    }
  }

  // A part of a sprite, as the engine redraws one over the cells of 8 x 8
  // pixels that something else wrote: the sprite's rectangle cut to a
  // random block of the cells it lies on.
  void drawPart(bool dcs) {
    const Part& part = parts_[cursor_];
    const POINT p = next();
    const POINT from{part.x, part.y}, onto{p.x + part.x, p.y + part.y};
    if (dcs) {
      rasterCopy(colour_.bitmap(), from, screen_.bitmap(), onto, part.width, part.height, kMasked, mask_.bitmap());
    } else {
      MaskBlt(screen_.dc(), onto.x, onto.y, part.width, part.height, colour_.dc(), from.x, from.y, mask_.bitmap(),
              from.x, from.y, kMasked);
    }
  }

  // The calls of one raster copy around a copy of nothing.
  void emptyCopy() { rasterCopy(colour_.bitmap(), POINT{0, 0}, screen_.bitmap(), POINT{0, 0}, 0, 0, SRCCOPY); }

 private:
  // With a mask, MaskBlt in place of BitBlt.
  static void rasterCopy(HBITMAP from, POINT at, HBITMAP to, POINT onto, int width, int height, DWORD rop,
                         HBITMAP mask = nullptr) {
    HDC s = CreateCompatibleDC(nullptr);
    HGDIOBJ oldS = SelectObject(s, from);
    HDC d = CreateCompatibleDC(nullptr);
    HGDIOBJ oldD = SelectObject(d, to);
    if (mask)
      MaskBlt(d, onto.x, onto.y, width, height, s, at.x, at.y, mask, at.x, at.y, rop);
    else
      BitBlt(d, onto.x, onto.y, width, height, s, at.x, at.y, rop);
    SelectObject(d, oldD);
    DeleteDC(d);
    SelectObject(s, oldS);
    DeleteDC(s);
  }

  POINT next() {
    cursor_ = (cursor_ + 1) % kPositions;
    return positions_[cursor_];
  }

  struct Part {
    int x, y, width, height;  // within the sprite
  };

  Surface screen_, background_, colour_, mask_;
  POINT positions_[kPositions];
  Part parts_[kPositions];
  int cursor_ = 0;
};

void registerScene(int depth) {
  const size_t bytes = size_t(SceneCopies::kSize) * SceneCopies::kSize * size_t(depth / 8);
  const std::string stem = "Scene/depth" + std::to_string(depth);
  benchmark::RegisterBenchmark((stem + "/memcpy").c_str(), runMemcpy, bytes);
  for (bool dcs : {false, true}) {
    const std::string tail = dcs ? "/withDCs" : "";
    benchmark::RegisterBenchmark((stem + "/erase32" + tail).c_str(), [=](benchmark::State& state) {
      SceneCopies scene(depth);
      if (dcs) scene.detach();
      runBlits(state, bytes, [&] { scene.erase(dcs); });
    });
    benchmark::RegisterBenchmark((stem + "/masked32" + tail).c_str(), [=](benchmark::State& state) {
      SceneCopies scene(depth);
      if (dcs) scene.detach();
      runBlits(state, bytes, [&] { scene.draw(dcs); });
    });
    // Bytes of a whole sprite, so that the figure compares with masked32's.
    benchmark::RegisterBenchmark((stem + "/maskedParts" + tail).c_str(), [=](benchmark::State& state) {
      SceneCopies scene(depth);
      if (dcs) scene.detach();
      runBlits(state, bytes, [&] { scene.drawPart(dcs); });
    });
  }
  benchmark::RegisterBenchmark((stem + "/emptyCopyWithDCs").c_str(), [=](benchmark::State& state) {
    SceneCopies scene(depth);
    scene.detach();
    runBlits(state, 0, [&] { scene.emptyCopy(); });
  });
}

// A whole frame from the screen buffer's depth onto the window's 32 bits.
void registerWindowCopy(int depth) {
  const size_t bytes = size_t(640) * 480 * 4;
  const std::string name = "Window640x480/from" + std::to_string(depth);
  benchmark::RegisterBenchmark((name + "/memcpy").c_str(), runMemcpy, bytes);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    Surface buffer(640, 480, depth), window(640, 480, 32);
    runBlits(state, bytes, [&] { BitBlt(window.dc(), 0, 0, 640, 480, buffer.dc(), 0, 0, SRCCOPY); });
  });
}

void registerAll() {
  for (int depth : {8, 16, 24, 32}) {
    for (DWORD rop : {SRCCOPY, SRCAND, SRCPAINT}) {
      registerCopy(std::string(ropName(rop)) + "/depth" + std::to_string(depth) + "/128x128", depth, rop, 128, 128);
    }
  }
  for (int depth : {8, 16, 24, 32})
    registerCopy("Screen640x480/depth" + std::to_string(depth), depth, SRCCOPY, 640, 480);
  for (int depth : {32, 8}) {
    registerSprite(depth, false);
    registerSprite(depth, true);
  }
  for (int depth : {8, 16, 24}) registerScene(depth);
  for (int depth : {8, 16, 24}) registerWindowCopy(depth);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
