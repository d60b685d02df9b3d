// The scenes S1, S2 and S3 on a real GDI and on the stand-in: the same
// application as the scene benchmark (a 640 x 480 window with one
// SpriteSurface, the backdrop, a PaintTile handler, NewSprite, motion in
// NextFrame, one Update per frame), timed per frame, with the GDI calls the
// module makes counted per frame, by kind, and the copies that reached the
// window; the final frame's checksum is checked against the published one.
//
// On Windows (Wine in our runs) the calls are counted by pointing the
// module's imports from gdi32.dll at counting functions; a copy to the
// window is a BitBlt into the DC that holds the window's framebuffer. On
// the stand-in its own counters give the memory DCs made and the BitBlts,
// and its blit log the copies to the window.
//
// One line per scene and depth, fields separated by spaces:
//   row <platform> <path> <scene> <depth> <ms/frame> <of which copies to the
//       window, ms/frame, or - where not measured> <GDI calls/frame>
//       <copies to the window/frame> <checksum> <ok|WRONG> <calls by kind...>
// The path is the one the environment chose (KV_REFERENCE_GDI=1: reference;
// KV_REFERENCE_COMPOSE=1: +walks, every frame by the reference composition).
//   gdi_scenes [--frames N] [--scene S1|S2|S3] [--depth D]...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/scene_art.h"
#include "bench/scene_model.h"
#include "host/host.h"
#include "platform/device.h"
#include "platform/win32.h"

namespace {

using scenes::Mover;
using scenes::Scene;
using Clock = std::chrono::steady_clock;

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

// ---- Counting the module's GDI calls -------------------------------------------

struct Counts {
  std::map<std::string, uint64_t> byKind;
  uint64_t toWindow = 0;
  double windowSeconds = 0;  // in the copies to the window (measured on Windows only)
  uint64_t total() const {
    uint64_t n = 0;
    for (const auto& [kind, count] : byKind) n += count;
    return n;
  }
};

#ifdef _WIN32

Counts gCounts;
HBITMAP gWindowBitmap = nullptr;

// clang-format off
#define KV_COUNTED(name, ret, params, args)                   \
  using name##Fn = ret(WINAPI*) params;                       \
  name##Fn real##name = nullptr;                              \
  ret WINAPI counted##name params {                           \
    ++gCounts.byKind[#name];                                  \
    return real##name args;                                   \
  }
// clang-format on

KV_COUNTED(CreateCompatibleDC, HDC, (HDC dc), (dc))
KV_COUNTED(DeleteDC, BOOL, (HDC dc), (dc))
KV_COUNTED(SelectObject, HGDIOBJ, (HDC dc, HGDIOBJ o), (dc, o))
KV_COUNTED(DeleteObject, BOOL, (HGDIOBJ o), (o))
KV_COUNTED(CreateDIBSection, HBITMAP, (HDC dc, const BITMAPINFO* i, UINT u, void** b, HANDLE s, DWORD o),
           (dc, i, u, b, s, o))
KV_COUNTED(CreateBitmap, HBITMAP, (int w, int h, UINT p, UINT b, const void* bits), (w, h, p, b, bits))
KV_COUNTED(GetPixel, COLORREF, (HDC dc, int x, int y), (dc, x, y))
KV_COUNTED(GdiFlush, BOOL, (void), ())
KV_COUNTED(MaskBlt, BOOL,
           (HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, HBITMAP m, int mx, int my, DWORD r),
           (d, x, y, w, h, s, sx, sy, m, mx, my, r))

using BitBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD);
BitBltFn realBitBlt = nullptr;
BOOL WINAPI countedBitBlt(HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, DWORD r) {
  ++gCounts.byKind["BitBlt"];
  if (!gWindowBitmap || GetCurrentObject(d, OBJ_BITMAP) != gWindowBitmap)
    return realBitBlt(d, x, y, w, h, s, sx, sy, r);
  ++gCounts.toWindow;
  const Clock::time_point t0 = Clock::now();
  const BOOL done = realBitBlt(d, x, y, w, h, s, sx, sy, r);
  gCounts.windowSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  return done;
}

struct Hook {
  const char* name;
  void* counting;
  void** real;
};

// clang-format off
#define KV_HOOK(name) Hook{#name, reinterpret_cast<void*>(&counted##name), reinterpret_cast<void**>(&real##name)}
// clang-format on

// Points the module's imports from gdi32.dll at the counting functions;
// false (with the names) when it imports one that is not counted.
bool hookModule(const char* module) {
  // clang-format off
  const Hook hooks[] = {KV_HOOK(CreateCompatibleDC), KV_HOOK(DeleteDC),     KV_HOOK(SelectObject),
                        KV_HOOK(DeleteObject),       KV_HOOK(CreateDIBSection), KV_HOOK(CreateBitmap),
                        KV_HOOK(GetPixel),           KV_HOOK(GdiFlush),     KV_HOOK(MaskBlt),
                        KV_HOOK(BitBlt)};
  // clang-format on
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(module));
  if (!base) {
    fprintf(stderr, "gdi_scenes: %s is not loaded\n", module);
    return false;
  }
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool all = true;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "gdi32.dll") != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<const char*>(
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      const Hook* hook =
          std::find_if(std::begin(hooks), std::end(hooks), [name](const Hook& h) { return strcmp(h.name, name) == 0; });
      if (hook == std::end(hooks)) {
        fprintf(stderr, "gdi_scenes: the module imports %s, which is not counted\n", name);
        all = false;
        continue;
      }
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      *hook->real = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<uintptr_t>(hook->counting);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
  return all;
}

const char* kPlatform = "wine";
void startCounting(HBITMAP window) {
  gWindowBitmap = window;
  gCounts = Counts{};
}
Counts takeCounts() {
  Counts c = gCounts;
  gCounts = Counts{};
  return c;
}

#else

const char* kPlatform = "stand-in";
bool hookModule(const char*) { return true; }
void startCounting(HBITMAP window) {
  kvWatchBitmap(window);
  kvResetGdiCounters();
}
Counts takeCounts() {
  Counts c;
  c.byKind["CreateCompatibleDC"] = kvDCCreations();
  c.byKind["BitBlt"] = kvBlitCount();
  c.toWindow = uint64_t(kvWatchedBlitCount());
  kvClearWatchedBlits();
  kvResetGdiCounters();
  return c;
}

#endif

// ---- One scene -------------------------------------------------------------

using scenes::Art;
using scenes::makeArt;

struct Result {
  double msPerFrame = 0;
  double callsPerFrame = 0;
  double copiesPerFrame = 0;
  double copyMsPerFrame = -1;  // < 0: not measured
  std::map<std::string, double> kindsPerFrame;
  uint32_t checksum = 0;
  bool right = false;
};

Result runScene(const Scene& scene, int depth, int frames) {
  Result r;
  host::Runtime rt;
  if (!rt.load()) {
    fprintf(stderr, "gdi_scenes: the host could not load the plugin: %s\n", rt.lastError().c_str());
    exit(2);
  }
  if (!hookModule("KVSpriteSurface600.dll")) exit(2);
  const Art art = makeArt(rt);
  if (!art.complete()) {
    fprintf(stderr, "gdi_scenes: the host could not make the scenes' pictures: %s\n", rt.lastError().c_str());
    exit(2);
  }
  std::vector<Mover> movers = scenes::initialMovers(scene);
  std::vector<HostObject> sprites;
  HostObject window = rt.newWindow(scenes::kViewWidth, scenes::kViewHeight);
  int32_t scrollX = 0, scrollY = 0;
  bool stepping = false;
  double appSeconds = 0;
  HostObject surface =
      rt.addControl(window, "SpriteSurface", 0, 0, scenes::kViewWidth, scenes::kViewHeight, [&](HostObject c) {
        rt.onPaintTile(c, [&](HostObject, HostObject g, int32_t column, int32_t row) {
          const int kind = scenes::tileKind(column, row);
          if (kind != 0) rt.drawPicture(g, art.tiles[kind - 1], 0, 0);
        });
        rt.onNextFrame(c, [&](HostObject control) {
          if (!stepping) return;
          const Clock::time_point t0 = Clock::now();
          const int32_t sx = scrollX + scene.scrollDx, sy = scrollY + scene.scrollDy;
          for (size_t i = 0; i < movers.size(); ++i) {
            if (!scenes::moves(scene, int(i))) continue;
            scenes::step(scene, movers[i]);
            rt.set(sprites[i], "X", sx + movers[i].x);
            rt.set(sprites[i], "Y", sy + movers[i].y);
          }
          appSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
          if (scene.scrollDx || scene.scrollDy) {
            rt.call(control, "Scroll", {scene.scrollDx, scene.scrollDy});
            scrollX = sx;
            scrollY = sy;
          }
        });
      });
  rt.set(surface, "Depth", depth);
  rt.setObject(surface, "Backdrop", art.backdrop);
  for (size_t i = 0; i < movers.size(); ++i)
    sprites.push_back(rt.callObject(surface, "NewSprite", {ref(art.sprites[i % 8]), movers[i].x, movers[i].y}));
  rt.call(surface, "Update");  // frame 0: buffers, background, every sprite
  stepping = true;
  startCounting(rt.windowBitmap(window));
  const Clock::time_point t0 = Clock::now();
  for (int f = 1; f <= frames; ++f) rt.call(surface, "Update");
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count() - appSeconds;
  const Counts counts = takeCounts();
  startCounting(nullptr);
  r.msPerFrame = seconds * 1e3 / frames;
  r.callsPerFrame = double(counts.total()) / frames;
  r.copiesPerFrame = double(counts.toWindow) / frames;
#ifdef _WIN32
  r.copyMsPerFrame = counts.windowSeconds * 1e3 / frames;
#endif
  for (const auto& [kind, n] : counts.byKind)
    if (n) r.kindsPerFrame[kind] = double(n) / frames;
  r.checksum = rt.windowChecksum(window);
  const uint32_t published = depth == 16 ? scene.crc16 : scene.crc8;
  // The published checksums are of frame 1000; a shorter run checks against the model.
  std::vector<Mover> model = scenes::initialMovers(scene);
  for (int f = 1; f <= frames; ++f) scenes::stepAll(scene, model);
  const uint32_t expected =
      frames == scene.frames
          ? published
          : scenes::checksum(
                scenes::renderFrame(model, scene.scrollDx * frames, scene.scrollDy * frames, depth).pixels);
  r.right = r.checksum == expected && rt.hostErrors().empty();
  rt.closeWindow(window);
  for (HostObject s : sprites) rt.unlock(s);
  rt.unlock(surface);
  rt.unlock(window);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 1000;
  std::string only;
  std::vector<int> depths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      frames = std::max(1, atoi(argv[++i]));
    } else if (a == "--scene" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--depth" && i + 1 < argc) {
      depths.push_back(atoi(argv[++i]));
    } else {
      fprintf(stderr, "usage: %s [--frames N] [--scene S1|S2|S3] [--depth D]...\n", argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  if (depths.empty()) depths = {32, 8};
  const char* choice = getenv("KV_REFERENCE_GDI");
  const char* walks = getenv("KV_REFERENCE_COMPOSE");
  const bool referenceWalks = walks && strcmp(walks, "1") == 0;
  const char* path = choice && strcmp(choice, "1") == 0 ? (referenceWalks ? "reference+walks" : "reference")
                                                        : (referenceWalks ? "direct+walks" : "direct");
  bool allRight = true;
  for (int depth : depths) {
    for (const Scene& s : scenes::allScenes()) {
      if (s.collision || (!only.empty() && only != s.name)) continue;
      const Result r = runScene(s, depth, frames);
      allRight = allRight && r.right;
      char copy[32] = "-";
      if (r.copyMsPerFrame >= 0) snprintf(copy, sizeof copy, "%.4f", r.copyMsPerFrame);
      printf("row %s %s %s %d %.4f %s %.1f %.1f %08x %s", kPlatform, path, s.name, depth, r.msPerFrame, copy,
             r.callsPerFrame, r.copiesPerFrame, r.checksum, r.right ? "ok" : "WRONG");
      for (const auto& [kind, n] : r.kindsPerFrame) printf(" %s=%.2f", kind.c_str(), n);
      printf("\n");
      fflush(stdout);
    }
  }
  return allRight ? 0 : 1;
}
