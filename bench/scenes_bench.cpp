// The scene benchmarks: S1 (sparse), S2 (dense), S3 (scrolling) and the
// collision scenes C1-300 and C1-1000, run through the host runtime as an
// application runs them: a 640 x 480 window with one SpriteSurface over it,
// Depth set by property, the 32 x 32 backdrop picture, a PaintTile handler
// that draws tiles of kinds 1 to 3 with DrawPicture of prepared 64 x 64
// pictures, sprites made with NewSprite, motion in NextFrame, one Update per
// frame.
//
// Every repetition checks its final frame (the window's checksum against the
// published one, and against this program's own reference renderer) and,
// for C1, the pair counts; a wrong frame or count fails the run with a
// report of the differing pixels and the frames as PNG files. Times count
// only for right frames.
//
// What is timed:
// - frame: the Update call less the time of the application's own NextFrame
//   code (its motion and property writes) and less the copy of the dirty
//   cells to the window, which is given on its own; a Scroll called from
//   NextFrame counts as the engine's. The whole Update is printed beside it.
// - copy: the copies that reached the window, recorded from the stand-in's
//   blit log during an untimed recording run and replayed on their own, the
//   same rectangles from a bitmap of the screen buffer's depth into a 32-bit
//   bitmap of the window's size, each with its own memory DC as the engine
//   makes them; each frame's copies take the fastest of five replays, and
//   that is what the frame figure leaves out of its Update.
// - C1: one collision pass, as the difference between an Update of a surface
//   whose application handles Collision (so it has a collision manager) and
//   the same scene on a surface that does not.
// - memory: peak resident memory (VmHWM) during the scene less the resident
//   memory just before the surface is made (the runtime, the pictures and
//   the window, its framebuffer touched, are already there).
// All times are also given in units of one memcpy of a 640 x 480 x 4 frame,
// measured in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/scene_art.h"
#include "bench/scene_diff.h"
#include "bench/scene_model.h"
#include "host/host.h"
#include "platform/device.h"
#include "platform/win32.h"

namespace {

using scenes::Mover;
using scenes::Scene;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

struct Options {
  int reps = 5;            // timed repetitions of each S scene (after one recording run)
  int collisionReps = 10;  // timed repetitions of each C scene
  std::vector<int> depths = {32, 8, 16};
  std::string only;  // run only the scene of this name
  std::string out = "bench-frames";
};

// ---- Failures ------------------------------------------------------------------

std::vector<std::string> gFailures;

void fail(const std::string& message) {
  fprintf(stderr, "FAIL: %s\n", message.c_str());
  gFailures.push_back(message);
}

[[noreturn]] void fatal(const std::string& message) {
  fprintf(stderr, "FATAL: %s\n", message.c_str());
  exit(2);
}

// ---- Memory ------------------------------------------------------------------

struct Memory {
  long rssKb = 0;
  long peakKb = 0;
};

Memory readMemory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rssKb = atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) m.peakKb = atol(line.c_str() + 6);
  }
  return m;
}

// Gives freed memory back and restarts the peak at the present resident
// size; false when the kernel does not let the peak be reset.
bool restartPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return bool(clear);
}

// Bytes the bitmaps take: a DIB row rounded to 4 bytes, a
// monochrome bitmap row to 2.
int64_t dibBytes(int64_t w, int64_t h, int bits) { return (w * bits + 31) / 32 * 4 * h; }
int64_t maskBytes(int64_t w, int64_t h) { return (w + 15) / 16 * 2 * h; }
// The buffers' bits per pixel: Depth 32 composes in 32-bit buffers, or
// 24-bit ones on the reference path (KV_REFERENCE_GDI=1), as the library does.
int bufferBits(int depth) {
  static const bool reference = [] {
    const char* value = getenv("KV_REFERENCE_GDI");
    return value && strcmp(value, "1") == 0;
  }();
  return depth <= 24 ? depth : reference ? 24 : 32;
}

// The surface's own buffers plus the eight sprite bitmaps with their masks.
int64_t surfaceBytes(int depth) {
  const int64_t bw = ((scenes::kViewWidth + 63) / 64 + 2) * 64, bh = ((scenes::kViewHeight + 63) / 64 + 2) * 64;
  return dibBytes(scenes::kViewWidth, scenes::kViewHeight, bufferBits(depth)) + dibBytes(bw, bh, bufferBits(depth)) +
         dibBytes(32, 32, depth) + 8 * (dibBytes(32, 32, depth) + maskBytes(32, 32));
}

// ---- The application's pictures -----------------------------------------------

using scenes::Art;
using scenes::makeArt;

// ---- One surface running one scene ----------------------------------------------

struct FrameSample {
  double update = 0;  // the whole Update call
  double app = 0;     // the application's own code inside it
  int pairs = 0;      // Collision events raised
  double engine() const { return update - app; }
};

class SurfaceApp {
 public:
  SurfaceApp(host::Runtime& rt, const Art& art, const Scene& scene, int depth, bool handleCollision)
      : rt_(rt),
        art_(art),
        scene_(scene),
        depth_(depth),
        handleCollision_(handleCollision),
        movers_(scenes::initialMovers(scene)) {
    window_ = rt.newWindow(scenes::kViewWidth, scenes::kViewHeight);
    if (!window_) fatal("the host made no window");
    // Black already, but written once so that its pages count before the baseline.
    HostObject g = rt.graphicsOf(window_);
    rt.setForeColor(g, 0);
    rt.fillRect(g, 0, 0, scenes::kViewWidth, scenes::kViewHeight);
    rt.unlock(g);
  }
  SurfaceApp(const SurfaceApp&) = delete;
  SurfaceApp& operator=(const SurfaceApp&) = delete;
  ~SurfaceApp() {
    rt_.closeWindow(window_);
    for (HostObject s : sprites_) rt_.unlock(s);
    rt_.unlock(surface_);
    rt_.unlock(window_);
  }

  // The control, its properties and the scene's sprites.
  void open() {
    surface_ = rt_.addControl(window_, "SpriteSurface", 0, 0, scenes::kViewWidth, scenes::kViewHeight,
                              [this](HostObject c) { installHandlers(c); });
    if (!surface_) fatal("the host made no SpriteSurface control");
    rt_.set(surface_, "Depth", depth_);
    rt_.setObject(surface_, "Backdrop", art_.backdrop);
    for (size_t i = 0; i < movers_.size(); ++i) {
      HostObject s = rt_.callObject(surface_, "NewSprite", {ref(art_.sprites[i % 8]), movers_[i].x, movers_[i].y});
      if (!s) fatal(std::string(scene_.name) + ": NewSprite gave no sprite");
      sprites_.push_back(s);
      const intptr_t priority = rt_.get(s, "Priority");
      if (priority != intptr_t(i))
        fail(std::string(scene_.name) + ": NewSprite gave sprite " + std::to_string(i) + " priority " +
             std::to_string(priority));
      if (scene_.collision) rt_.set(s, "Group", intptr_t(i + 1));
    }
  }

  // An Update that shows the present positions (the buffers are built by the first).
  FrameSample still() {
    stepping_ = false;
    FrameSample s = frame();
    stepping_ = true;
    return s;
  }

  // An Update whose NextFrame steps the scene once.
  FrameSample frame() {
    pairs_ = 0;
    appSeconds_ = 0;
    const Clock::time_point t0 = Clock::now();
    rt_.call(surface_, "Update");
    const Clock::time_point t1 = Clock::now();
    return {secondsBetween(t0, t1), appSeconds_, pairs_};
  }

  HostObject window() const { return window_; }
  const std::vector<Mover>& movers() const { return movers_; }  // view positions (world for C scenes)
  int32_t scrollX() const { return scrollX_; }
  int32_t scrollY() const { return scrollY_; }
  int32_t engineScroll(const char* axis) { return int32_t(rt_.get(surface_, axis)); }

 private:
  void installHandlers(HostObject control) {
    rt_.onPaintTile(control, [this](HostObject, HostObject g, int32_t column, int32_t row) {
      const int kind = scenes::tileKind(column, row);
      if (kind != 0) rt_.drawPicture(g, art_.tiles[kind - 1], 0, 0);
    });
    rt_.onNextFrame(control, [this](HostObject) { nextFrame(); });
    if (handleCollision_) rt_.onCollision(control, [this](HostObject, HostObject, HostObject) { ++pairs_; });
  }

  void nextFrame() {
    if (!stepping_) return;
    const Clock::time_point t0 = Clock::now();
    const int32_t sx = scrollX_ + scene_.scrollDx, sy = scrollY_ + scene_.scrollDy;
    for (size_t i = 0; i < movers_.size(); ++i) {
      if (!scenes::moves(scene_, int(i))) continue;
      scenes::step(scene_, movers_[i]);
      rt_.set(sprites_[i], "X", sx + movers_[i].x);
      rt_.set(sprites_[i], "Y", sy + movers_[i].y);
    }
    double scrolling = 0;
    if (scene_.scrollDx || scene_.scrollDy) {
      const Clock::time_point s0 = Clock::now();
      rt_.call(surface_, "Scroll", {scene_.scrollDx, scene_.scrollDy});
      scrolling = secondsBetween(s0, Clock::now());
      scrollX_ = sx;
      scrollY_ = sy;
    }
    appSeconds_ += secondsBetween(t0, Clock::now()) - scrolling;
  }

  host::Runtime& rt_;
  const Art& art_;
  const Scene& scene_;
  int depth_;
  bool handleCollision_;
  std::vector<Mover> movers_;
  HostObject window_ = nullptr;
  HostObject surface_ = nullptr;
  std::vector<HostObject> sprites_;
  bool stepping_ = true;
  int32_t scrollX_ = 0, scrollY_ = 0;
  double appSeconds_ = 0;
  int pairs_ = 0;
};

// ---- Checks -------------------------------------------------------------------

std::string stemOf(const Options& o, const Scene& s, int depth, const char* which = "") {
  return o.out + "/" + s.name + which + "-d" + std::to_string(depth);
}

// The window against the published checksum (0: none) and the reference frame.
bool checkFrame(host::Runtime& rt, SurfaceApp& app, const Scene& s, int depth, uint32_t published,
                const std::string& stem, bool report) {
  const scenes::Frame want = scenes::renderFrame(app.movers(), app.scrollX(), app.scrollY(), depth);
  const uint32_t reference = scenes::checksum(want.pixels);
  const uint32_t got = rt.windowChecksum(app.window());
  bool ok = got == reference && (published == 0 || got == published);
  const int32_t ex = app.engineScroll("ScrollX"), ey = app.engineScroll("ScrollY");
  if (ex != app.scrollX() || ey != app.scrollY()) {
    fail(std::string(s.name) + " at depth " + std::to_string(depth) + ": ScrollX, ScrollY read " + std::to_string(ex) +
         ", " + std::to_string(ey) + ", the scene is at " + std::to_string(app.scrollX()) + ", " +
         std::to_string(app.scrollY()));
    ok = false;
  }
  if (got != reference || (published && got != published)) {
    fail(std::string(s.name) + " at depth " + std::to_string(depth) + ": the window's final frame has checksum " +
         scenes::hex(got, 8) + (published ? ", the published one is " + scenes::hex(published, 8) : std::string()) +
         ", the reference renderer's " + scenes::hex(reference, 8));
    if (report)
      scenes::reportWrongFrame(rt, app.window(), want, app.movers(), app.scrollX(), app.scrollY(), depth, stem);
  }
  return ok;
}

bool checkHost(host::Runtime& rt, const std::string& what) {
  if (rt.hostErrors().empty()) return true;
  for (const std::string& e : rt.hostErrors()) fail(what + ": host error: " + e);
  return false;
}

// ---- Copies to the window -----------------------------------------------------

using FrameCopies = std::vector<KvBlitRecord>;

std::vector<KvBlitRecord> takeWatchedBlits() {
  std::vector<KvBlitRecord> out;
  for (int i = 0; i < kvWatchedBlitCount(); ++i) out.push_back(kvWatchedBlit(i));
  kvClearWatchedBlits();
  return out;
}

int64_t pixelsCopied(const FrameCopies& copies) {
  int64_t n = 0;
  for (const KvBlitRecord& r : copies) {
    const int64_t w = std::min<int64_t>(r.x + r.width, scenes::kViewWidth) - std::max(r.x, 0);
    const int64_t h = std::min<int64_t>(r.y + r.height, scenes::kViewHeight) - std::max(r.y, 0);
    if (w > 0 && h > 0) n += w * h;
  }
  return n;
}

HBITMAP dibSection(int32_t w, int32_t h, int bits) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(bits);
  info.header.biCompression = BI_RGB;
  for (int i = 0; i < 216; ++i) info.colors[i] = {BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0};
  void* pixels = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
}

// Seconds of each frame's recorded copies, replayed from a bitmap of the
// screen buffer's depth into a 32-bit one of the window's size: the fastest
// of five rounds, frame by frame.
std::vector<double> replayCopies(const std::vector<FrameCopies>& frames, int depth) {
  HBITMAP source = dibSection(scenes::kViewWidth, scenes::kViewHeight, bufferBits(depth));
  HBITMAP window = dibSection(scenes::kViewWidth, scenes::kViewHeight, 32);
  HDC windowDC = CreateCompatibleDC(nullptr);
  if (!source || !window || !windowDC) fatal("the stand-in made no bitmaps for the copy replay");
  HGDIOBJ old = SelectObject(windowDC, window);
  std::vector<double> fastest(frames.size(), 1e9);
  for (int round = 0; round < 5; ++round) {
    for (size_t f = 0; f < frames.size(); ++f) {
      const Clock::time_point t0 = Clock::now();
      for (const KvBlitRecord& r : frames[f]) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ held = SelectObject(dc, source);
        BitBlt(windowDC, r.x, r.y, r.width, r.height, dc, r.x, r.y, r.rop);
        SelectObject(dc, held);
        DeleteDC(dc);
      }
      fastest[f] = std::min(fastest[f], secondsBetween(t0, Clock::now()));
    }
  }
  SelectObject(windowDC, old);
  DeleteDC(windowDC);
  DeleteObject(window);
  DeleteObject(source);
  return fastest;
}

// ---- Runs -------------------------------------------------------------------------

struct Row {
  std::string scene;
  int depth = 0;
  int frames = 0;
  bool pass = false;                 // a C row: the figures are per collision pass
  std::vector<double> perRep;        // engine seconds per frame (or per pass), one per timed repetition
  std::vector<double> updatePerRep;  // whole Update seconds per frame
  double worst = 0;                  // slowest single frame (or pass)
  double copy = 0;                   // seconds per frame copying to the window
  double copiesPerFrame = 0;
  double bytesPerFrame = 0;
  double peakMiB = -1;  // peak resident increase during the scene; < 0: not measured
  double hwmMiB = 0;    // the process's peak resident size at that moment
  bool right = true;    // every frame and count checked right
  std::string check;    // what was checked
  double target = 0;    // in memcpy units; 0: none
};

struct RunResult {
  std::vector<FrameSample> samples;
  std::vector<FrameCopies> copies;
  double peakMiB = -1;
  double hwmMiB = 0;
  bool right = true;
};

std::unique_ptr<host::Runtime> newRuntime() {
  auto rt = std::make_unique<host::Runtime>();
  if (!rt->load()) fatal("the host could not load the plugin: " + rt->lastError());
  return rt;
}

RunResult runPictureScene(const Options& o, const Scene& s, int depth, bool record, bool report) {
  RunResult r;
  auto rt = newRuntime();
  const Art art = makeArt(*rt);
  if (!art.complete()) fatal("the host could not make the scenes' pictures: " + rt->lastError());
  {
    SurfaceApp app(*rt, art, s, depth, false);
    const bool peak = restartPeak();
    const Memory before = readMemory();
    app.open();
    app.still();  // frame 0: buffers, background, every sprite
    if (record) {
      kvWatchBitmap(rt->windowBitmap(app.window()));
      kvClearWatchedBlits();
    }
    r.samples.reserve(size_t(s.frames));
    for (int f = 1; f <= s.frames; ++f) {
      r.samples.push_back(app.frame());
      if (record) r.copies.push_back(takeWatchedBlits());
    }
    if (record) kvWatchBitmap(nullptr);
    const Memory after = readMemory();
    r.hwmMiB = double(after.peakKb) / 1024;
    if (peak) r.peakMiB = double(after.peakKb - before.rssKb) / 1024;
    r.right = checkFrame(*rt, app, s, depth, depth == 16 ? s.crc16 : s.crc8, stemOf(o, s, depth), report);
  }
  r.right = checkHost(*rt, std::string(s.name) + " at depth " + std::to_string(depth)) && r.right;
  return r;
}

Row benchPictureScene(const Options& o, const Scene& s, int depth, double target) {
  Row row;
  row.scene = s.name;
  row.depth = depth;
  row.frames = s.frames;
  row.target = target;
  row.check = "crc " + scenes::hex(depth == 16 ? s.crc16 : s.crc8, 8);
  const RunResult recorded = runPictureScene(o, s, depth, true, true);
  row.right = recorded.right;
  int64_t pixels = 0, copies = 0;
  for (const FrameCopies& c : recorded.copies) pixels += pixelsCopied(c), copies += int64_t(c.size());
  row.copiesPerFrame = double(copies) / s.frames;
  row.bytesPerFrame = double(pixels) * 4 / s.frames;  // the window holds 4 bytes a pixel
  const std::vector<double> copy = replayCopies(recorded.copies, depth);
  for (double c : copy) row.copy += c / double(s.frames);
  for (int rep = 0; rep < o.reps; ++rep) {
    const RunResult r = runPictureScene(o, s, depth, false, row.right);
    row.right = row.right && r.right;
    double engine = 0, update = 0;
    for (size_t f = 0; f < r.samples.size(); ++f) {
      const double composing = r.samples[f].engine() - (f < copy.size() ? copy[f] : 0);
      engine += composing;
      update += r.samples[f].update;
      row.worst = std::max(row.worst, composing);
    }
    row.perRep.push_back(engine / s.frames);
    row.updatePerRep.push_back(update / s.frames);
    if (r.peakMiB > row.peakMiB) row.peakMiB = r.peakMiB, row.hwmMiB = r.hwmMiB;
  }
  return row;
}

// One repetition of a C scene: the same sprites on a surface with a
// collision manager (A) and on one without (B), one Update of each per frame.
RunResult runCollisionScene(const Options& o, const Scene& s, int depth, std::vector<double>& passes, bool report) {
  RunResult r;
  auto rt = newRuntime();
  const Art art = makeArt(*rt);
  if (!art.complete()) fatal("the host could not make the scenes' pictures: " + rt->lastError());
  {
    SurfaceApp a(*rt, art, s, depth, true);
    SurfaceApp b(*rt, art, s, depth, false);
    const bool peak = restartPeak();
    const Memory before = readMemory();
    a.open();
    b.open();
    // A first Update builds the buffers and draws every sprite; its pass
    // (at frame 0, like the first timed one) is not timed.
    const int warm = a.still().pairs;
    b.still();
    int first = -1, sum = 0;
    for (int f = 0; f < s.frames; ++f) {
      const FrameSample sa = f == 0 ? a.still() : a.frame();
      const FrameSample sb = f == 0 ? b.still() : b.frame();
      passes.push_back(sa.engine() - sb.engine());
      r.samples.push_back(sa);
      if (f == 0) first = sa.pairs;
      sum += sa.pairs;
    }
    const Memory after = readMemory();
    r.hwmMiB = double(after.peakKb) / 1024;
    if (peak) r.peakMiB = double(after.peakKb - before.rssKb) / 1024;
    const std::string what = std::string(s.name) + " at depth " + std::to_string(depth);
    if (first != s.pairsFirst || warm != s.pairsFirst || sum != s.pairsSum) {
      fail(what + ": colliding pairs at frame 0: " + std::to_string(first) + " (and " + std::to_string(warm) +
           " in the warm-up pass), over the " + std::to_string(s.frames) + " frames: " + std::to_string(sum) +
           "; expected " + std::to_string(s.pairsFirst) + " and " + std::to_string(s.pairsSum));
      r.right = false;
    }
    r.right = checkFrame(*rt, a, s, depth, 0, stemOf(o, s, depth, "-collision"), report) && r.right;
    r.right = checkFrame(*rt, b, s, depth, 0, stemOf(o, s, depth, "-plain"), report) && r.right;
  }
  r.right = checkHost(*rt, std::string(s.name)) && r.right;
  return r;
}

Row benchCollisionScene(const Options& o, const Scene& s, int depth, double target) {
  Row row;
  row.scene = s.name;
  row.depth = depth;
  row.frames = s.frames;
  row.pass = true;
  row.target = target;
  row.check = "pairs " + std::to_string(s.pairsFirst) + "/" + std::to_string(s.pairsSum);
  bool report = true;
  for (int rep = 0; rep < o.collisionReps; ++rep) {
    std::vector<double> passes;
    const RunResult r = runCollisionScene(o, s, depth, passes, report);
    report = report && r.right;
    row.right = row.right && r.right;
    double sum = 0, update = 0;
    for (double p : passes) sum += p, row.worst = std::max(row.worst, p);
    for (const FrameSample& f : r.samples) update += f.update;
    row.perRep.push_back(sum / double(passes.size()));
    row.updatePerRep.push_back(update / double(r.samples.size()));
    if (r.peakMiB > row.peakMiB) row.peakMiB = r.peakMiB, row.hwmMiB = r.hwmMiB;
  }
  return row;
}

// ---- The reference unit -----------------------------------------------------------

// Adds 300 timed copies of one 640 x 480 x 4 frame to `times`.
void timeMemcpy(std::vector<double>& times) {
  const size_t bytes = size_t(scenes::kViewWidth) * scenes::kViewHeight * 4;
  std::vector<uint8_t> from(bytes), to(bytes);
  for (size_t i = 0; i < bytes; ++i) from[i] = uint8_t(i * 7);
  memset(to.data(), 1, bytes);
  for (int i = 0; i < 320; ++i) {
    const Clock::time_point t0 = Clock::now();
    memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    if (i >= 20) times.push_back(secondsBetween(t0, t1));
  }
  benchmark::DoNotOptimize(to.data());
}

// ---- The model's own check ------------------------------------------------------

// The benchmark's model of the scenes must give the published values, or no
// comparison with it means anything.
void checkModel() {
  for (const Scene& s : scenes::allScenes()) {
    std::vector<Mover> m = scenes::initialMovers(s);
    if (s.collision) {
      int first = scenes::countPairs(m), sum = first;
      for (int f = 1; f < s.frames; ++f) {
        scenes::stepAll(s, m);
        sum += scenes::countPairs(m);
      }
      if (first != s.pairsFirst || sum != s.pairsSum)
        fatal(std::string("the benchmark's own model of ") + s.name + " counts " + std::to_string(first) + "/" +
              std::to_string(sum) + " pairs");
      continue;
    }
    for (int f = 1; f <= s.frames; ++f) scenes::stepAll(s, m);
    for (int depth : {8, 16}) {
      const uint32_t crc =
          scenes::checksum(scenes::renderFrame(m, s.scrollDx * s.frames, s.scrollDy * s.frames, depth).pixels);
      if (crc != (depth == 16 ? s.crc16 : s.crc8))
        fatal(std::string("the benchmark's own model of ") + s.name + " gives checksum " + scenes::hex(crc, 8));
    }
  }
}

// ---- Output ----------------------------------------------------------------------

double targetFor(const std::string& scene, int depth) {
  struct T {
    const char* scene;
    int depth;
    double units;
  };
  static const T kTargets[] = {{"S1", 32, 2}, {"S2", 32, 10}, {"S3", 32, 4}, {"C1-1000", 32, 12},
                               {"S1", 8, 1},  {"S2", 8, 5},   {"S3", 8, 1.5}};
  for (const T& t : kTargets)
    if (scene == t.scene && depth == t.depth) return t.units;
  return 0;
}

void printTable(const std::vector<Row>& rows, double unit, const Options& o) {
  const double ms = 1e3;
  printf("\nScene benchmark of KVSpriteSurface600 through the host runtime, on the platform stand-in\n");
  printf(
      "unit = memcpy of one 640x480x4 frame (1228800 bytes) = %.4f ms (median of 600, before and after the "
      "scenes)\n",
      unit * ms);
  printf(
      "frame = Update less the application's NextFrame code and less the copy to the window (S3's Scroll "
      "counted); per frame, over %d timed repetitions\n",
      o.reps);
  printf("C1 = one collision pass: Update with a collision manager less Update without, over %d repetitions\n",
         o.collisionReps);
  printf(
      "copy = the copies that reached the window (blit log), replayed alone: screen-buffer depth -> 32-bit; "
      "Update ms = the whole Update\n");
  printf("peak = VmHWM during the scene less VmRSS just before the surface was made\n\n");
  printf("%-8s %5s %6s | %9s %9s %9s %9s %9s | %7s %7s %-6s | %8s %6s %9s | %8s | %s\n", "scene", "depth", "frames",
         "median ms", "min ms", "max ms", "worst ms", "Update ms", "units", "target", "result", "copy ms", "copies",
         "bytes/f", "peak MiB", "check");
  for (const Row& r : rows) {
    const double med = median(r.perRep);
    const double mn = r.perRep.empty() ? 0 : *std::min_element(r.perRep.begin(), r.perRep.end());
    const double mx = r.perRep.empty() ? 0 : *std::max_element(r.perRep.begin(), r.perRep.end());
    const double units = med / unit;
    std::string target = "-", result = "-";
    if (r.target > 0) {
      char t[16];
      snprintf(t, sizeof t, "<= %g", r.target);
      target = t;
      result = !r.right ? "VOID" : units <= r.target ? "PASS" : "MISS";
    } else if (!r.right) {
      result = "VOID";
    }
    char copy[32] = "-", copies[32] = "-", bytes[32] = "-";
    if (!r.pass) {
      snprintf(copy, sizeof copy, "%.4f", r.copy * ms);
      snprintf(copies, sizeof copies, "%.1f", r.copiesPerFrame);
      snprintf(bytes, sizeof bytes, "%.0f", r.bytesPerFrame);
    }
    char peak[32] = "n/a";
    if (r.peakMiB >= 0) snprintf(peak, sizeof peak, "%.2f", r.peakMiB);
    printf("%-8s %5d %6d | %9.4f %9.4f %9.4f %9.4f %9.4f | %7.2f %7s %-6s | %8s %6s %9s | %8s | %s %s%s\n",
           r.scene.c_str(), r.depth, r.frames, med * ms, mn * ms, mx * ms, r.worst * ms, median(r.updatePerRep) * ms,
           units, target.c_str(), result.c_str(), copy, copies, bytes, peak, r.check.c_str(), r.right ? "ok" : "WRONG",
           r.pass ? " (per pass)" : "");
  }
  printf("\nMemory check (S2): peak resident increase within 2x the surface's buffers and sprite bitmaps\n");
  for (const Row& r : rows) {
    if (r.scene != "S2") continue;
    const double budget = 2.0 * double(surfaceBytes(r.depth)) / (1024 * 1024);
    std::string verdict = r.peakMiB < 0 ? "n/a (peak not resettable)" : r.peakMiB <= budget ? "PASS" : "MISS";
    printf(
        "  depth %2d: screen + background buffers at %d bits, backdrop and 8 sprite bitmaps with masks = %lld "
        "bytes; budget 2x = %.2f MiB; measured increase %.2f MiB (VmHWM %.1f MiB): %s\n",
        r.depth, bufferBits(r.depth), (long long)surfaceBytes(r.depth), budget, r.peakMiB, r.hwmMiB, verdict.c_str());
  }
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fatal("missing value after " + a);
      return argv[++i];
    };
    if (a == "--reps") {
      o.reps = std::max(1, atoi(value().c_str()));
    } else if (a == "--collision-reps") {
      o.collisionReps = std::max(1, atoi(value().c_str()));
    } else if (a == "--scene") {
      o.only = value();
    } else if (a == "--depth") {
      o.depths = {atoi(value().c_str())};
    } else if (a == "--out") {
      o.out = value();
    } else {
      fprintf(stderr,
              "usage: %s [--reps N] [--collision-reps N] [--scene S1|S2|S3|C1-300|C1-1000] [--depth 8|16|32] "
              "[--out DIR]\n",
              argv[0]);
      exit(a == "--help" ? 0 : 2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  checkModel();
  std::vector<Row> rows;
  std::vector<double> copies;  // the unit: timed before and after the scenes
  timeMemcpy(copies);
  for (int depth : o.depths)
    for (const Scene& s : scenes::allScenes()) {
      if (!o.only.empty() && o.only != s.name) continue;
      if (s.collision && depth != 32 && o.depths.size() > 1) continue;  // the pass does not depend on depth
      fprintf(stderr, "running %s at depth %d ...\n", s.name, depth);
      rows.push_back(s.collision ? benchCollisionScene(o, s, depth, targetFor(s.name, depth))
                                 : benchPictureScene(o, s, depth, targetFor(s.name, depth)));
    }
  timeMemcpy(copies);
  printTable(rows, median(copies), o);
  if (!gFailures.empty()) {
    printf("\nBENCHMARK FAILED: %zu check(s) failed; figures of wrong frames are VOID:\n", gFailures.size());
    for (size_t i = 0; i < gFailures.size(); ++i) {
      const auto same = std::count(gFailures.begin(), gFailures.end(), gFailures[i]);
      if (std::find(gFailures.begin(), gFailures.end(), gFailures[i]) - gFailures.begin() != ptrdiff_t(i)) continue;
      printf("  %s%s\n", gFailures[i].c_str(), same > 1 ? (" (in " + std::to_string(same) + " runs)").c_str() : "");
    }
    return 1;
  }
  printf("\nEvery final frame and pair count was checked right.\n");
  return 0;
}
