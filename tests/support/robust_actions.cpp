/*
 * Drives the sprite surface plugin with a stream of bytes: each byte picks the next call an
 * application could make, its object and its values. World::start makes windows, pictures and two
 * surfaces, then step performs one top-level action, during which the installed handlers may call
 * back and act in turn, a few levels deep. The state they share is World::Impl, which records each
 * lock the application holds, so that check can compare the plugin's records, lock counts and GDI
 * counts with what they should be. Call check after a step and before the next one, which forgets
 * the problems noted inside handlers. At the end finish releases what the application holds, and
 * checkFinished looks for leftovers.
 */
#include "tests/support/robust_actions.h"

#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "bitmap/dib.h"
#include "bitmap/graphics_target.h"
#include "bitmap/surface_bitmap.h"
#include "collide/collision_manager.h"
#include "compose/buffers.h"
#include "platform/device.h"
#include "plugin/sprite_data.h"
#include "plugin/surface_data.h"
#include "plugin/wrap.h"
#include "surface/image_cache.h"
#include "tests/support/device_reset.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query stands
// in an #if of its own, since a preprocessor without __has_feature could not parse it even behind
// a defined() test on the same line.
#define KV_ROBUST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ROBUST_ASAN 1
#endif
#endif
#ifdef KV_ROBUST_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace robust {
namespace {

// reenter turns back at this depth: the top-level action runs at depth 0, the actions of handlers
// at depths 1 to 3, and a handler called during a depth 3 action does nothing more.
constexpr int kMaxDepth = 3;         // handlers inside handlers inside handlers
// start reserves this many slots, and the vector must not grow past it: a reallocation would leave
// the Slot references held across nested calls dangling.
constexpr size_t kMaxSlots = 6;      // surfaces the application keeps
// Past this number holdSprite gives the lock back at once; the sprite then lives on only if
// something else, such as its surface, still holds it.
constexpr size_t kMaxHeld = 40;      // sprites the application keeps
// At this number the two operations that make sprites close one instead.
constexpr size_t kMaxSprites = 64;   // sprite objects alive at once
// A Run asked for while this many loops are on the stack is skipped.
constexpr size_t kMaxRuns = 3;       // frame loops on the stack
constexpr int kMaxPosted = 4;        // posted messages not yet dispatched
constexpr int32_t kMaxSide = 32384;  // the largest side the buffers follow
// The tester keeps the buffers of one surface below this many pixels, so
// that a huge control costs a fraction of a second; a 32767-pixel side is
// still reached, with a short other side.
constexpr int64_t kMaxArea = int64_t(kMaxSide) * 128;

// clang-format off
constexpr int32_t kExtremes[] = {
    0,          1,          -1,         2,          7,          8,          9,          16,
    17,         31,         63,         64,         65,         127,        128,        129,
    255,        256,        1000,       -2,         -63,        -64,        -65,        -128,
    -1000,      32767,      32768,      -32768,     -32769,     65535,      65536,      -65536,
    65537,      1 << 20,    INT32_MAX,  INT32_MIN,  INT32_MAX - 1, INT32_MIN + 1, 0x40000000, -0x40000000,
};
// clang-format on

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

// Plain storage: the report may come while static objects are destroyed.
char gCrashContext[256];
// Borrowed from the World started last, so that a crash report shows the trail as it stands at
// that moment. The World's destructor clears it if it still points to its own trail.
const std::string* gCrashTrail = nullptr;

// Uses write() on descriptor 2 and no stdio, because it runs inside signal handlers, where the
// interrupted code may hold stdio's locks. A short write is continued with the rest of the text.
void writeText(const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    const ssize_t w = write(2, text, n);
    // An error or no progress ends the report; retrying could hang a process that is already
    // dying.
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

// Prints nothing until setCrashContext has stored a text, which tells the report whether a run is
// under way at all.
void printCrashContext() {
  if (!gCrashContext[0]) return;
  writeText("\n==== robust: the run died during ");
  writeText(gCrashContext);
  writeText("\n");
  if (gCrashTrail) {
    writeText("==== calls of that step so far:\n");
    writeText(gCrashTrail->c_str());
  }
}

// Reports, then hands the signal back to its default action and raises it again, so that the
// process still ends by that signal and whoever started it sees the true cause of death.
void onFatalSignal(int signal) {
  printCrashContext();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Called for each new context, but installs the handlers just once in the process.
void installCrashReporting() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#ifdef KV_ROBUST_ASAN
  // AddressSanitizer ends the process by itself after an error report, without one of the signals
  // below being certain to arrive, so its death callback prints the context too.
  __sanitizer_set_death_callback(printCrashContext);
#endif
  ::signal(SIGABRT, onFatalSignal);
  ::signal(SIGSEGV, onFatalSignal);
  ::signal(SIGFPE, onFatalSignal);
#ifdef SIGBUS
  ::signal(SIGBUS, onFatalSignal);
#endif
}

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer: a result longer than 511 characters is cut there, still terminated.
// Text of open length, such as the reasons of a Tally, is therefore appended to the result rather
// than passed in.
std::string format(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The sizes of the pictures: the smallest there is, ordinary sprites, one
// tile, and a long thin one.
struct PictureSize {
  int32_t width;
  int32_t height;
};
constexpr PictureSize kPictureSizes[] = {{1, 1}, {2, 3}, {8, 8}, {13, 7}, {32, 32}, {64, 64}, {70, 40}, {2000, 4}};
// Serves for the pictures and for the surfaces' Depth alike, so pictures often meet a surface of
// another depth.
constexpr int32_t kPictureDepths[] = {8, 16, 24, 32};
// The sides lie on and just beside multiples of the 64-pixel tile and the 128-pixel cell: 256
// fills exactly 2 cells, 257 needs a third.
constexpr int32_t kControlWidths[] = {1, 33, 64, 100, 256, 257, 320};
constexpr int32_t kControlHeights[] = {1, 64, 100, 129, 192, 240};
constexpr int kVirtualKeys[] = {13, 16, 27, 32, 34, 37, 38, 39, 40, 45, 65, 90, 96, 187, 189, 255};

// Negative sides become 0. Two clamped sides multiplied stay near 1.05 billion, and the callers
// compute that product in 64 bits.
int32_t clampSide(int32_t v) { return std::clamp(v, 0, kMaxSide); }

// The colour the pure PaintTile handler fills a tile with.
host::Color tileColor(int32_t column, int32_t row) {
  // Unsigned arithmetic, so negative columns and rows wrap instead of overflowing. The two factors
  // differ so that the tiles (1, 2) and (2, 1) do not share a hash by symmetry.
  uint32_t h = uint32_t(column) * 0x9E3779B1u ^ uint32_t(row) * 0x85EBCA77u;
  // Folds the high bits into the low ones, since the mask below drops the top byte altogether.
  h ^= h >> 15;
  // Each colour byte keeps its upper four bits, at most 0xF0. Tile (0, 0) hashes to 0 and is
  // black.
  return h & 0x00F0F0F0u;  // never white
}

// Services a host may lack, alone or in pairs (the two halves of a picture
// description go together). The lock services are always there: without
// them no count could be checked.
// clang-format off
const std::vector<std::vector<const char*>> kWithheld = {
    {"GetEventInstance"},
    {"GetControlBounds"},
    {"ctlPosSetter"},
    {"GetControlVisible"},
    {"GetTabPanelVisible"},
    {"KOVAGetControlGraphics"},
    {"KOVAGraphicsDC"},
    {"drawPicturePrimitive"},
    {"pluginPictureGraphicsGetter"},
    {"newPicture"},
    {"PluginNewInstance"},
    {"lockPictureDescription", "unlockPictureDescription"},
};
// clang-format on

}  // namespace

// Picks the kind of host from the seed alone and describes it in words; with null settings it only
// describes. Multiples of 10 give the designer, and of the other seeds those with remainder 3 by 4
// lack services. Seed 3 takes entries 3 / 4 % 12 = 0 and 3 * 7 % 12 = 9, hence "without
// GetEventInstance newPicture".
std::string hostKind(uint64_t seed, host::Settings* settings) {
  if (seed % 10 == 0) {
    if (settings) settings->runtime = false;
    return "in the designer";
  }
  if (seed % 4 != 3) return "running an application";
  std::string text = "without";
  // Both numbers may name the same entry, and then just one is withheld: seed 7 gives 7 / 4 % 12 =
  // 1 and 49 % 12 = 1.
  for (uint64_t k : {seed / 4 % kWithheld.size(), seed * 7 % kWithheld.size()}) {
    for (const char* service : kWithheld[k]) {
      if (settings) settings->withheld.insert(service);
      // The search keeps a service from being named twice. It matches parts of words too:
      // lockPictureDescription is contained in unlockPictureDescription, so within that entry the
      // shorter name must come first or it would be missing from the text.
      if (text.find(service) == std::string::npos) text += std::string(" ") + service;
    }
  }
  return text;
}

// Half of the first bytes lead to an ordinary number from -300 to 300, the other half to an entry
// of kExtremes. The bytes 128 to 255 cover its 40 entries: byte 194 gives 194 % 40 = 34, which is
// INT32_MAX.
int32_t Bytes::value() {
  const uint8_t b = next();
  if (b < 128) return around(300);
  return kExtremes[b % (sizeof kExtremes / sizeof kExtremes[0])];
}

// Answers a number from -range to range, both included. Two bytes make a number below 65536,
// enough to reach each value for the ranges used here: with range 300 and 1000 drawn, 1000 % 601 =
// 399, less 300 is 99.
int32_t Bytes::around(int32_t range) {
  const uint32_t v = uint32_t(next()) << 8 | next();
  return int32_t(v % uint32_t(2 * range + 1)) - range;
}

// SplitMix64: a counter stepped by a fixed odd amount and scrambled into a 64-bit word, which is
// handed out a byte at a time, lowest first. The sequence follows from the starting state alone,
// so a seed repeats its run exactly.
uint8_t SeededBytes::next() {
  if (left_ == 0) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word_ = z ^ (z >> 31);
    left_ = 8;
  }
  --left_;
  const uint8_t b = uint8_t(word_);
  word_ >>= 8;
  return b;
}

// Starts at the same tick and idle step as Fixture does, so that a frame loop moves time on by
// itself.
void resetDevice() {
  kvtest::resetStandInDevice();
  kvUseDrivenClock(1000, 1);
}

// Names what is running, for the crash report. The text is copied, cut at 255 characters, so the
// caller's string need not live on.
void setCrashContext(const std::string& text) {
  installCrashReporting();
  snprintf(gCrashContext, sizeof gCrashContext, "%s", text.c_str());
}

// One surface as the application sees it. After its control is closed the slot stays, with the
// application's lock, so that calls on a closed surface are tried and its record can still be
// checked; a later surface may take its place.
struct Slot {
  HostObject control = nullptr;  // the application's lock
  // Borrowed from Impl::windows, which holds the lock.
  HostObject window = nullptr;
  bool onWindow = true;
  int paintMode = 0;      // 0: no PaintTile handler; 1: fills each tile; 2: fills and may call back
  bool nextFrame = true;  // a NextFrame handler is installed
  // The events handled when the control opened: only their handlers may
  // come and go later (the host refuses a handler installed after the
  // opening for an event that had none).
  bool paintAtOpen = false, nextFrameAtOpen = false, collisionAtOpen = false;
  bool clean = false;  // background painted only by pure fills since the last verification
};

// The numeric values index Impl::events and the names in reenter, both five long, so the order
// here and there must agree.
enum class Kind { Top, NextFrame, PaintTile, Collision, Message };

// clang-format off
enum Op {
  // The order must match kWeights, which gives the operation at the same position its share of the
  // draws. A new operation needs its weight inserted at the same place.
  kNewSprite, kNewObject, kAttach, kCloseSprite, kMove, kPriority, kGroup, kImage,
  kDepth, kBackdrop, kBounds, kScrollProperty, kFrameSpeed, kClickToStop, kScroll, kUpdate,
  kRun, kKeyTest, kPaintTile, kRedraw, kRemoveControl, kAddSurface, kHandlers, kKeys,
  kVisibility, kRenewPicture, kDropSprite, kCloseWindow, kMessages, kVerify, kFaults, kPileUp, kOpCount
};
// clang-format on

// clang-format off
constexpr uint8_t kWeights[kOpCount] = {
    14, 4, 10, 6, 20, 8, 8, 10,  //
    4,  4, 5,  3, 2,  2, 12, 24, //
    12, 3, 6,  3, 1,  2, 3,  3,  //
    2,  2, 3,  1, 3,  3, 2, 5,
};
// clang-format on

struct World::Impl {
  // The runtime and the byte source are borrowed and must outlive the World.
  host::Runtime& rt;
  Bytes& bytes;
  std::vector<HostObject> windows;
  std::vector<HostObject> pictures;
  // One entry stands for one lock, so a sprite held twice is listed twice, and check expects two
  // locks for it.
  std::vector<HostObject> sprites;
  // Never empty between start and finish, which anySlot relies on.
  std::vector<Slot> slots;
  struct RunBudget {
    HostObject control;
    // Peeks left before onPeek asks this loop to stop.
    int passes;
  };
  // The frame loops on the stack, the innermost last.
  std::vector<RunBudget> runs;
  std::vector<std::string> problems;  // broken promises seen during the step
  // Emptied by each step, so after a failure it holds just the calls of the step that led to it.
  std::string trail;
  uint64_t actions = 0;
  uint64_t events[5] = {};  // handler calls by Kind
  int depth = 0;
  // While this is above 0 an action may change what a tile under way will show, so each action
  // then marks the surfaces as not clean.
  int painting = 0;  // PaintTile handlers on the stack
  int posted = 0;
  // Set during the rebuild in verifyBackground: handlers then only fill their tiles and do not
  // call back.
  bool verifying = false;
  // Set by finish: from then on handlers and posted messages take no more actions.
  bool finishing = false;
  // GDI objects alive at start that do not belong to the host, subtracted again by the checks.
  int gdiAtStart = 0;
  int dcsAtStart = 0;

  Impl(host::Runtime& r, Bytes& b) : rt(r), bytes(b) {}

  // ---- Notes -----------------------------------------------------------
  void note(const std::string& line) {
    // Two spaces for each handler level, so the trail shows which calls happened inside which.
    trail.append(size_t(depth) * 2, ' ');
    trail += line;
    trail += '\n';
  }
  // Gives an object a short name by its current place in the lists. Places shift when an entry is
  // dropped, so a name fits the line it appears in and may mean another object in a later one.
  // Objects outside the lists show their address.
  std::string name(HostObject o) const {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].control == o) return format("S%zu", i);
    for (size_t i = 0; i < sprites.size(); ++i)
      if (sprites[i] == o) return format("s%zu", i);
    for (size_t i = 0; i < pictures.size(); ++i)
      if (pictures[i] == o)
        return format("P%zu(%dx%d@%d)", i, rt.pictureWidth(o), rt.pictureHeight(o), rt.pictureDepth(o));
    return o ? format("%p", static_cast<void*>(o)) : "nil";
  }

  // ---- Records -----------------------------------------------------------
  SurfaceData* surface(HostObject control) const { return static_cast<SurfaceData*>(rt.instanceData(control)); }
  SpriteData* sprite(HostObject s) const { return static_cast<SpriteData*>(rt.instanceData(s)); }
  // Null for a control that has no slot, which includes a surface still being opened by
  // addSurface.
  Slot* slotOf(HostObject control) {
    for (Slot& s : slots)
      if (s.control == control) return &s;
    return nullptr;
  }
  void dirtyAll() {
    for (Slot& s : slots) s.clean = false;
  }

  // ---- Choices -----------------------------------------------------------
  // Mostly a surface that is still open: closed ones are called now and then.
  Slot& anySlot() {
    // Seven times in eight an open surface is chosen, if there is one; otherwise the draw is over
    // the whole list, closed surfaces included.
    if (bytes.pick(8) != 0) {
      std::vector<size_t> open;
      for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].onWindow) open.push_back(i);
      if (!open.empty()) return slots[open[size_t(bytes.pick(int(open.size())))]];
    }
    return slots[size_t(bytes.pick(int(slots.size())))];
  }
  // The draw has one more outcome than there are pictures, and that one means null: with 8
  // pictures, one time in nine.
  HostObject anyPicture() {
    const int i = bytes.pick(int(pictures.size()) + 1);
    return i < int(pictures.size()) ? pictures[size_t(i)] : nullptr;
  }
  // A sprite the application holds, or now and then one that only a surface
  // holds (the application dropped it, or got it from an event).
  HostObject anySprite() {
    // The object read from the surface's list comes without a lock for the caller; holdSprite must
    // not be given it unless a lock is taken first.
    if (bytes.pick(8) == 0) {
      const Slot& s = anySlot();
      const PtrArray& list = surface(s.control)->sprites;
      if (list.count > 0) return list.get<SpriteData>(uint32_t(bytes.pick(int(list.count))))->self;
    }
    // Null when the application holds no sprite. Most callers then skip their action, while Attach
    // passes the null on.
    if (sprites.empty()) return nullptr;
    return sprites[size_t(bytes.pick(int(sprites.size())))];
  }
  int32_t position() {
    // Mostly where a surface shows it, often close enough to its neighbours to collide.
    const uint8_t b = bytes.next();
    if (b < 128) return bytes.pick(64);
    // Gives -40 to 259, so a sprite may start partly or wholly off the left or top edge.
    if (b < 208) return int32_t((uint32_t(bytes.next()) << 8 | bytes.next()) % 300) - 40;
    return bytes.value();
  }
  int32_t tableValue(const int32_t* table, size_t n) { return table[size_t(bytes.pick(int(n)))]; }

  // ---- Objects -----------------------------------------------------------
  HostObject makePicture() {
    // Answers a picture with one lock, which passes to the caller, or null when the host could not
    // make it.
    const PictureSize size = kPictureSizes[bytes.pick(int(std::size(kPictureSizes)))];
    const int32_t depth = kPictureDepths[bytes.pick(int(std::size(kPictureDepths)))];
    HostObject p = rt.newPicture(size.width, size.height, depth);
    if (!p) return nullptr;
    // Shifts the pattern, so that two pictures of the same size and depth usually differ.
    const uint32_t salt = bytes.next();
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x) {
        // Along a row h grows by 7, so the remainder by 5 returns to 0 at each fifth pixel: with
        // salt 0, pixels 0, 5 and 10 of the first row are white. The mask on the coloured pixels
        // clears the lowest bit, so none of them can turn white by chance.
        const uint32_t h = uint32_t(x * 7 + y * 13) + salt;
        // Every fifth pixel transparent (white), the others coloured.
        rt.setPicturePixel(p, x, y, h % 5 == 0 ? 0x00FFFFFFu : (h * 0x2F1D3Bu) & 0x00FFFFFEu);
      }
    }
    return p;
  }

  // Brings the installed handler in line with paintMode; mode 0 takes it away.
  void installPaintTile(Slot& s) {
    if (s.paintMode == 0) {
      rt.onPaintTile(s.control, nullptr);
      return;
    }
    // Captures the Impl and not the slot, because during addSurface the slot is a local variable.
    // The handler looks the slot up at each call and so sees the current mode.
    rt.onPaintTile(s.control, [this](HostObject control, HostObject g, int32_t column, int32_t row) {
      onPaintTile(control, g, column, row);
    });
  }
  void installNextFrame(Slot& s) {
    if (!s.nextFrame) {
      rt.onNextFrame(s.control, nullptr);
      return;
    }
    rt.onNextFrame(s.control, [this](HostObject control) { onNextFrame(control); });
  }
  void installCollision(HostObject control, bool on) {
    if (!on) {
      rt.onCollision(control, nullptr);
      return;
    }
    rt.onCollision(control, [this](HostObject c, HostObject s1, HostObject s2) { onCollision(c, s1, s2); });
  }

  // Opens a surface of drawn place, size and handlers. An index within the list replaces that
  // slot, whose control the caller must have unlocked already; an index equal to the size appends.
  void addSurface(size_t index) {
    Slot s;
    s.window = windows[size_t(bytes.pick(int(windows.size())))];
    // Ranges from -20 to 99, so some controls stick out of their window.
    const int32_t left = bytes.pick(120) - 20;
    const int32_t top = bytes.pick(120) - 20;
    const int32_t width = kControlWidths[bytes.pick(int(std::size(kControlWidths)))];
    const int32_t height = kControlHeights[bytes.pick(int(std::size(kControlHeights)))];
    const bool collisions = bytes.pick(3) != 0;
    s.paintMode = bytes.pick(3);
    s.nextFrame = bytes.pick(4) != 0;
    const int32_t depth = kPictureDepths[bytes.pick(int(std::size(kPictureDepths)))];
    // Noted before the control opens: kHandlers consults these to know which handlers may be put
    // back later.
    s.paintAtOpen = s.paintMode != 0;
    s.nextFrameAtOpen = s.nextFrame;
    s.collisionAtOpen = collisions;
    note(format("add surface S%zu at %d,%d %dx%d depth %d%s, paint mode %d%s", index, left, top, width, height, depth,
                collisions ? ", Collision handled" : "", s.paintMode, s.nextFrame ? ", NextFrame" : ""));
    // The callback gets the control before addControl returns, in time to install the handlers
    // before the opening. It stores the control in the slot first, because the install functions
    // read it from there.
    s.control = rt.addControl(s.window, "SpriteSurface", left, top, width, height, [&](HostObject control) {
      s.control = control;
      installPaintTile(s);
      installNextFrame(s);
      installCollision(control, collisions);
    });
    // The slot joins the list only now. A tile painted during the opening finds no slot and is
    // just filled, without calling back.
    if (index < slots.size())
      slots[index] = s;
    else
      slots.push_back(s);
    // Set once the slot is listed, so handlers called because of the new depth find it.
    rt.set(s.control, "Depth", depth);
  }

  // Takes over the caller's lock on the sprite: it is either recorded in the list or given back.
  // Null is accepted and ignored.
  void holdSprite(HostObject s) {
    if (!s) return;
    if (sprites.size() < kMaxHeld) {
      sprites.push_back(s);
      return;
    }
    // A tidy application closes an unattached sprite before it lets it go:
    // without a destructor its picture would stay locked.
    if (!sprite(s)->surface && rt.lockCount(s) == 1) rt.call(s, "Close");
    // A sprite attached to a surface survives this through the surface's own lock, and anySprite
    // can still find it there.
    rt.unlock(s);
  }

  // ---- Handlers ----------------------------------------------------------
  void onPaintTile(HostObject control, HostObject g, int32_t column, int32_t row) {
    ++events[int(Kind::PaintTile)];
    rt.setForeColor(g, tileColor(column, row));
    // Covers the whole 64 x 64 tile, so nothing of the canvas's former content can show through.
    rt.fillRect(g, 0, 0, 64, 64);
    rt.setForeColor(g, tileColor(row, column));
    // The mark's place depends on the tile, so tiles that were mixed up or shifted show in the
    // comparison. The masks give 0 to 31 for negative numbers too (-1 & 31 is 31), so the mark
    // ends at 40, 36 at most and stays inside the tile.
    rt.fillRect(g, column & 31, row & 31, 9, 5);
    const Slot* s = slotOf(control);
    if (finishing || verifying || !s || s->paintMode != 2) return;
    // Counted rather than flagged, because a handler's call may paint further tiles that call back
    // themselves.
    ++painting;
    reenter(Kind::PaintTile, control, nullptr, nullptr);
    --painting;
  }
  void onNextFrame(HostObject control) {
    ++events[int(Kind::NextFrame)];
    if (finishing || verifying) return;
    reenter(Kind::NextFrame, control, nullptr, nullptr);
  }
  void onCollision(HostObject control, HostObject s1, HostObject s2) {
    ++events[int(Kind::Collision)];
    if (finishing || verifying) return;
    reenter(Kind::Collision, control, s1, s2);
  }
  // The hook is a plain function pointer, so the Impl travels as its context.
  static void peekHook(void* context) { static_cast<Impl*>(context)->onPeek(); }
  // Moves the clock by a drawn step, from none at all to 0x7FFFFFFF ticks, and uses up one pass of
  // the innermost loop. This is what ends a Run when nothing else stops it.
  void onPeek() {
    if (finishing) return;
    static constexpr uint32_t kAdvance[] = {0, 1, 1, 16, 100, 1000, 100000, 0x7FFFFFFF};
    kvAdvanceClock(kAdvance[bytes.pick(8)]);
    if (runs.empty()) return;
    // The count is not reset at 0, so if the loop goes on, each further peek asks for Stop again.
    // Outer loops keep their passes while an inner one runs.
    if (--runs.back().passes <= 0) rt.call(runs.back().control, "Stop");
  }

  // Lets a handler act like application code: it checks the records first, then performs up to
  // three actions.
  void reenter(Kind kind, HostObject control, HostObject s1, HostObject s2) {
    if (depth >= kMaxDepth) return;
    // Of 256 values, a PaintTile handler acts for 20, with one action. For the other kinds 64 give
    // none, 96 give one, 64 give two and 32 give three.
    const uint8_t b = bytes.next();
    // Tiles come by the dozen: their handler acts rarely.
    const int n = kind == Kind::PaintTile ? (b < 236 ? 0 : 1) : b < 64 ? 0 : b < 160 ? 1 : b < 224 ? 2 : 3;
    if (n == 0) return;
    // What a handler finds when it calls back must already be consistent.
    static const char* const kKinds[] = {"", "NextFrame", "PaintTile", "Collision", "posted message"};
    // Only the invariants that hold in mid-call are checked here. What is broken is kept in
    // problems, and World::check reports it once the step is over.
    for (const std::string& line : check(false))
      problems.push_back(std::string("inside a ") + kKinds[int(kind)] + " handler: " + line);
    ++depth;
    for (int i = 0; i < n; ++i) {
      // One action in three is aimed at the objects of the event itself, the rest are like those
      // at top level.
      if (bytes.pick(3) == 0)
        special(kind, control, s1, s2);
      else
        action(kind);
    }
    --depth;
  }

  // What handlers do to the very objects of their event.
  void special(Kind kind, HostObject control, HostObject s1, HostObject s2) {
    // Performs an action on the control or sprites whose handler is running, where the plugin has
    // them in use further up the stack. The draws left to default fall back to an ordinary action.
    if (painting) dirtyAll();
    ++actions;
    const std::string self = name(control);
    switch (kind) {
      case Kind::NextFrame:
        switch (bytes.pick(6)) {
          case 0:
            note("Stop " + self);
            rt.call(control, "Stop");
            break;
          case 1:
            note("Update " + self + " inside its frame");
            rt.call(control, "Update");
            break;
          case 2: run(anySlot().control); break;
          case 3: removeControl(control); break;
          default: action(kind); break;
        }
        break;
      case Kind::PaintTile:
        switch (bytes.pick(6)) {
          case 0: {
            // Mostly a surface of another depth: its tile needs another canvas.
            Slot* other = &anySlot();
            const intptr_t depth = rt.get(control, "Depth");
            if (bytes.pick(4) != 0) {
              // The last open surface of another depth wins; if there is none, the surface drawn
              // above stays.
              for (Slot& s : slots)
                if (s.onWindow && rt.get(s.control, "Depth") != depth) other = &s;
            }
            const int32_t column = bytes.around(6), row = bytes.around(6);
            // The control is copied out of the slot, since the call below may run handlers that
            // refill slots.
            const HostObject target = other->control;
            note(
                format("PaintTile(%d, %d) on %s inside a tile of %s", column, row, name(target).c_str(), self.c_str()));
            rt.call(target, "PaintTile", {column, row});
            break;
          }
          case 1: {
            const int32_t dx = bytes.around(100), dy = bytes.around(100);
            note(format("Scroll(%d, %d) %s inside its tile", dx, dy, self.c_str()));
            rt.call(control, "Scroll", {dx, dy});
            break;
          }
          case 2: {
            const int32_t d = kPictureDepths[bytes.pick(4)];
            note(format("Depth %d on %s inside its tile", d, self.c_str()));
            rt.set(control, "Depth", d);
            break;
          }
          case 3: removeControl(control); break;
          default: action(kind); break;
        }
        break;
      case Kind::Collision:
        switch (bytes.pick(10)) {
          case 0:
            note("Close s1 " + name(s1));
            rt.call(s1, "Close");
            break;
          case 1:
            note("Close s2 " + name(s2));
            rt.call(s2, "Close");
            break;
          case 2:
            note("s1 Image nil");
            rt.setObject(s1, "Image", nullptr);
            break;
          case 3:
            note("s1 onto s2");
            // Puts both sprites on the same spot while the pair is being reported.
            rt.set(s1, "X", rt.get(s2, "X"));
            rt.set(s1, "Y", rt.get(s2, "Y"));
            break;
          case 4:
            note("s1 Group 0");
            rt.set(s1, "Group", 0);
            break;
          case 5: {
            Slot& other = anySlot();
            note("Attach s1 to " + name(other.control));
            // The drawn surface may be the one s1 is already on, so attaching again is tried as
            // well as moving to another surface.
            rt.call(other.control, "Attach", {ref(s1)});
            break;
          }
          case 6:
            note("hold s1");
            // The event lends the sprite, so a lock must be taken first: holdSprite takes one
            // over.
            rt.lock(s1);
            holdSprite(s1);
            break;
          case 7: removeControl(control); break;
          default: action(kind); break;
        }
        break;
      case Kind::Message: {
        // A message dispatched by a frame loop, as a window's would be.
        if (runs.empty()) return action(kind);
        // A message has no control of its own, so the actions aim at the innermost running loop,
        // closing or stopping its surface from below.
        const HostObject running = runs.back().control;
        switch (bytes.pick(4)) {
          case 0: removeControl(running); break;
          case 1:
            note("Stop " + name(running) + " from a message");
            rt.call(running, "Stop");
            break;
          default: action(kind); break;
        }
        break;
      }
      // Not reached from reenter, whose callers pass the other four kinds; it keeps the switch
      // complete.
      case Kind::Top: action(kind); break;
    }
  }

  // Closes the control but keeps the application's lock, so the closed record stays readable for
  // the checks. It may be called again for a control already removed.
  void removeControl(HostObject control) {
    note("removeControl " + name(control));
    rt.removeControl(control);
    // The slot is looked up after the call, because closing may run handlers in between.
    if (Slot* s = slotOf(control)) s->onWindow = false;
  }

  // Runs a frame loop for 1 to 4 passes unless a handler, a message or the plugin ends it sooner.
  void run(HostObject control) {
    if (runs.size() >= kMaxRuns) return;
    const int passes = 1 + bytes.pick(4);
    note(format("Run %s for %d passes", name(control).c_str(), passes));
    // Must be pushed before Run, since onPeek finds the loop to count down here. Loops nest
    // strictly, so the entry popped after the call is the one pushed.
    runs.push_back({control, passes});
    rt.call(control, "Run");
    runs.pop_back();
  }

  // Draws an operation in proportion to its weight by walking the table until the draw is used up.
  // The weights sum to 190: byte 100 outlasts the first 14 operations, which sum to exactly 100,
  // and lands on kScroll. A sum above 256 would put the last operations out of a byte's reach.
  // Bytes from 190 on wrap to the first ones, so those come up more often than their weight says.
  Op chooseOp() {
    int total = 0;
    for (uint8_t w : kWeights) total += w;
    int b = bytes.next() % total;
    for (int op = 0; op < kOpCount; ++op) {
      b -= kWeights[op];
      if (b < 0) return Op(op);
    }
    // Not reached, because the draw is below the total; a value must be returned all the same.
    return kUpdate;
  }

  // Performs one drawn operation on a drawn surface, at top level or inside a handler. Each call
  // is noted before it is made where possible, so that the trail names it if the run dies in it.
  void action(Kind kind) {
    if (painting) dirtyAll();
    ++actions;
    Op op = chooseOp();
    // Verifying calls rebuildBuffers directly and compares whole backgrounds, which needs a moment
    // with no call in progress; inside a handler an Update takes its place.
    if (op == kVerify && kind != Kind::Top) op = kUpdate;
    // The reference stays valid across nested calls because the list never reallocates, but the
    // control is copied, since the slot's content may change.
    Slot& slot = anySlot();
    const HostObject control = slot.control;
    const std::string sn = name(control);
    switch (op) {
      case kNewSprite: {
        // At the limit a sprite is closed instead of made.
        if (rt.liveObjects("Sprite") >= kMaxSprites) return closeAny();
        HostObject pic = anyPicture();
        const int32_t x = position(), y = position();
        note(format("NewSprite(%s, %d, %d) on %s", name(pic).c_str(), x, y, sn.c_str()));
        // May answer null; the Group step and holdSprite both allow for that.
        HostObject made = rt.callObject(control, "NewSprite", {ref(pic), x, y});
        if (made && bytes.pick(2)) {
          // Gives -1 to 2, so a quarter of these sprites stay in group 0, outside the collision
          // members.
          const int32_t group = bytes.pick(4) - 1;
          note(format("  and Group = %d", group));
          rt.set(made, "Group", group);
        }
        holdSprite(made);
        break;
      }
      case kNewObject: {
        if (rt.liveObjects("Sprite") >= kMaxSprites) return closeAny();
        note("new Sprite object");
        HostObject s = rt.newObject("Sprite");
        // The sprite is on no surface yet, so its properties are also tried without one.
        rt.set(s, "X", position());
        rt.set(s, "Y", position());
        holdSprite(s);
        break;
      }
      case kAttach: {
        // One time in ten null is attached on purpose.
        HostObject s = bytes.pick(10) == 0 ? nullptr : anySprite();
        note("Attach " + name(s) + " to " + sn);
        rt.call(control, "Attach", {ref(s)});
        break;
      }
      case kCloseSprite: closeAny(); break;
      case kMove: {
        HostObject s = anySprite();
        if (!s) return;
        static const char* const kNames[] = {"X", "Y", "ScreenX", "ScreenY"};
        const char* property = kNames[bytes.pick(4)];
        // Two times in three a step of up to 40 from the present value, otherwise any value. The
        // sum is taken unsigned, because signed overflow is undefined: INT32_MAX plus 1 becomes
        // INT32_MIN.
        const int32_t v =
            bytes.pick(3) == 0 ? bytes.value() : int32_t(uint32_t(rt.get(s, property)) + uint32_t(bytes.around(40)));
        note(format("%s.%s = %d", name(s).c_str(), property, v));
        rt.set(s, property, v);
        break;
      }
      case kPriority: {
        HostObject s = anySprite();
        if (!s) return;
        const int32_t v = bytes.pick(2) ? bytes.around(5) : bytes.value();
        note(format("%s.Priority = %d", name(s).c_str(), v));
        rt.set(s, "Priority", v);
        break;
      }
      case kGroup: {
        HostObject s = anySprite();
        if (!s) return;
        // Zero stands twice, so leaving the collision members comes up more often than joining any
        // single group.
        static constexpr int32_t kGroups[] = {0, 0, 1, 2, 3, -1, -3, INT32_MIN};
        const int32_t v = bytes.pick(6) ? tableValue(kGroups, std::size(kGroups)) : bytes.value();
        note(format("%s.Group = %d", name(s).c_str(), v));
        rt.set(s, "Group", v);
        break;
      }
      case kImage: {
        HostObject s = anySprite();
        if (!s) return;
        // One time in eight the sprite's own picture is assigned again, where letting go of the
        // old one before taking the new one would show.
        HostObject pic = bytes.pick(8) == 0 ? rt.getObject(s, "Image") : anyPicture();
        note(name(s) + ".Image = " + name(pic));
        rt.setObject(s, "Image", pic);
        break;
      }
      case kDepth: {
        // Holds the four usual depths together with values between, below and far beyond them.
        static constexpr int32_t kDepths[] = {-5, 0, 1, 8, 9, 16, 17, 24, 32, 1000, INT32_MIN, INT32_MAX};
        const int32_t v = tableValue(kDepths, std::size(kDepths));
        note(format("%s.Depth = %d", sn.c_str(), v));
        rt.set(control, "Depth", v);
        break;
      }
      case kBackdrop: {
        HostObject pic = bytes.pick(6) == 0 ? rt.getObject(control, "Backdrop") : anyPicture();
        note(sn + ".Backdrop = " + name(pic));
        rt.setObject(control, "Backdrop", pic);
        break;
      }
      case kBounds: setBounds(slot); break;
      case kScrollProperty: {
        const char* property = bytes.pick(2) ? "ScrollX" : "ScrollY";
        const int32_t v =
            bytes.pick(2) ? bytes.value() : int32_t(uint32_t(rt.get(control, property)) + uint32_t(bytes.around(100)));
        note(format("%s.%s = %d", sn.c_str(), property, v));
        rt.set(control, property, v);
        // The comparison is meant for views reached by the Scroll method. After a direct jump the
        // next verification only rebuilds and so makes a new starting point.
        slot.clean = false;
        break;
      }
      case kFrameSpeed: {
        static constexpr int32_t kSpeeds[] = {0,     1,     2,     6,     60,        -1,       -60,
                                              21474, 21475, 32767, 65536, INT32_MIN, INT32_MAX};
        const int32_t v = tableValue(kSpeeds, std::size(kSpeeds));
        note(format("%s.FrameSpeed = %d", sn.c_str(), v));
        rt.set(control, "FrameSpeed", v);
        break;
      }
      case kClickToStop: {
        const int v = bytes.pick(2);
        const char* property = bytes.pick(2) ? "ClickToStop" : "ClickToClose";
        note(format("%s.%s = %d", sn.c_str(), property, v));
        rt.set(control, property, v);
        break;
      }
      case kScroll: {
        int32_t d[2];
        for (int32_t& v : d) {
          // For each axis: 0 in two draws of five, up to 100 pixels in two, and a long slide in
          // the fifth, three quarters of those within 2000 pixels.
          const int k = bytes.pick(5);
          // Slides of up to 65536 pixels paint every strip they pass: now and then.
          v = k < 2 ? 0 : k < 4 ? bytes.around(100) : bytes.pick(4) ? bytes.around(2000) : bytes.value();
        }
        note(format("Scroll(%d, %d) %s", d[0], d[1], sn.c_str()));
        rt.call(control, "Scroll", {d[0], d[1]});
        break;
      }
      case kUpdate:
        note("Update " + sn);
        rt.call(control, "Update");
        break;
      case kRun: run(control); break;
      case kKeyTest: {
        const int32_t code = bytes.pick(3) ? bytes.pick(256) : bytes.value();
        const intptr_t down = rt.call(control, "KeyTest", {code});
        note(format("KeyTest(%d) %s: %d", code, sn.c_str(), int(down)));
        // For codes within 0 to 255 the answer is only noted; outside that range there is no key
        // that could be down.
        if ((code < 0 || code > 255) && down != 0)
          problems.push_back(format("KeyTest(%d), a code without a key, answered true", code));
        break;
      }
      case kPaintTile: {
        const bool nearby = bytes.pick(3) != 0;
        const int32_t column = nearby ? bytes.around(8) : bytes.value();
        const int32_t row = nearby ? bytes.around(8) : bytes.value();
        note(format("PaintTile(%d, %d) %s", column, row, sn.c_str()));
        rt.call(control, "PaintTile", {column, row});
        break;
      }
      case kRedraw:
        // A surface that has left its window is not redrawn.
        if (!slot.onWindow) return;
        note("redraw " + sn);
        rt.redraw(control);
        break;
      case kRemoveControl: removeControl(control); break;
      case kAddSurface: {
        size_t index = slots.size();
        if (index >= kMaxSlots) {
          // With the list full, kMaxSlots serves as the mark for "none found". A closed slot is
          // reused, though not the one this action was drawn for.
          index = kMaxSlots;
          for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i].onWindow && slots[i].control != control) index = i;
          if (index == kMaxSlots) return;
          note(format("drop S%zu", index));
          HostObject old = slots[index].control;
          // Cleared before the unlock, so that nothing run by the release finds a control that is
          // going away.
          slots[index].control = nullptr;
          rt.unlock(old);
        }
        addSurface(index);
        break;
      }
      case kHandlers:
        switch (bytes.pick(3)) {
          case 0:
            // A surface opened without a PaintTile handler stays in mode 0.
            slot.paintMode = slot.paintAtOpen ? bytes.pick(3) : 0;
            // Tiles painted before the change may not match what the new mode would paint.
            slot.clean = false;
            note(format("%s paint mode %d", sn.c_str(), slot.paintMode));
            installPaintTile(slot);
            break;
          case 1:
            slot.nextFrame = slot.nextFrameAtOpen && !slot.nextFrame;
            note(format("%s NextFrame handler %s", sn.c_str(), slot.nextFrame ? "on" : "off"));
            installNextFrame(slot);
            break;
          default: {
            const bool on = slot.collisionAtOpen && bytes.pick(2);
            note(format("%s Collision handler %s", sn.c_str(), on ? "on" : "off"));
            installCollision(control, on);
            break;
          }
        }
        break;
      case kKeys: {
        // Key presses take four draws of eight and single releases one, so several keys tend to be
        // down at once until the draw that releases them all.
        const int k = bytes.pick(8);
        const int vk = kVirtualKeys[bytes.pick(int(std::size(kVirtualKeys)))];
        if (k == 0) {
          note("mouse down");
          kvKeyDown(VK_LBUTTON);
        } else if (k == 1) {
          note("mouse up");
          kvKeyUp(VK_LBUTTON);
        } else if (k < 6) {
          note(format("key %d down", vk));
          kvKeyDown(vk);
        } else if (k == 6) {
          note(format("key %d up", vk));
          kvKeyUp(vk);
        } else {
          note("all keys up");
          kvReleaseAllKeys();
        }
        break;
      }
      case kVisibility: {
        const bool v = bytes.pick(3) != 0;
        if (bytes.pick(2)) {
          note(format("%s visible %d", sn.c_str(), v));
          rt.setVisible(control, v);
        } else {
          note(format("%s tab panel visible %d", sn.c_str(), v));
          rt.setTabPanelVisible(control, v);
        }
        break;
      }
      case kRenewPicture: {
        HostObject fresh = makePicture();  // none when the machine refuses its bitmap
        // The list grows to 8 at most. With no pictures left and none made, nothing happens beyond
        // the note.
        if (pictures.empty() || (fresh && pictures.size() < 8 && bytes.pick(2))) {
          note("make a new picture");
          if (fresh) pictures.push_back(fresh);
          break;
        }
        const size_t i = size_t(bytes.pick(int(pictures.size())));
        note(format("drop P%zu%s", i, fresh ? ", make a new one" : ""));
        // Gives up just the application's lock; a sprite, cache entry or backdrop that uses the
        // picture keeps it alive.
        rt.unlock(pictures[i]);
        if (fresh)
          pictures[i] = fresh;
        else
          pictures.erase(pictures.begin() + std::ptrdiff_t(i));
        break;
      }
      case kDropSprite: {
        if (sprites.empty()) return;
        const size_t i = size_t(bytes.pick(int(sprites.size())));
        HostObject s = sprites[i];
        note(format("drop s%zu", i));
        // A tidy application closes an unattached sprite first: without a
        // destructor its picture would stay locked.
        if (!sprite(s)->surface && rt.lockCount(s) == 1) rt.call(s, "Close");
        // Removed from the list before the unlock, which may destroy the sprite: the list must not
        // name an object that is gone.
        sprites.erase(sprites.begin() + std::ptrdiff_t(i));
        rt.unlock(s);
        break;
      }
      case kCloseWindow: {
        HostObject w = windows[size_t(bytes.pick(int(windows.size())))];
        note("closeWindow");
        rt.closeWindow(w);
        // Closing the window closes each surface on it, so the slots must follow at once, or check
        // would expect the window's locks on them.
        for (Slot& s : slots)
          if (s.window == w) s.onWindow = false;
        break;
      }
      case kMessages:
        if (bytes.pick(2) && posted < kMaxPosted) {
          note("post a message");
          ++posted;
          rt.postAction(slot.window, [this] {
            // Counted down even when finishing, since the message has left the queue either way.
            --posted;
            if (finishing) return;
            ++events[int(Kind::Message)];
            note("a posted message");
            // There is no control to pass; special takes the innermost running loop instead.
            reenter(Kind::Message, nullptr, nullptr, nullptr);
          });
        } else {
          note("pump messages");
          rt.pumpMessages();
        }
        break;
      case kVerify: verifyBackground(slot); break;
      case kPileUp: {
        // A few sprites of the surface in different groups on one spot, and
        // a frame: the collision pass has pairs to report.
        const PtrArray& list = surface(control)->sprites;
        // A pair needs two sprites.
        if (list.count < 2) return;
        const uint32_t first = uint32_t(bytes.pick(int(list.count)));
        const int n = 2 + bytes.pick(2);
        // The objects are gathered before any is changed, because the calls below may alter the
        // list. Taken cyclically: from 3 sprites, starting at 2 with n = 3, come the entries 2, 0
        // and 1.
        std::vector<HostObject> pile;
        for (int i = 0; i < n && i < int(list.count); ++i)
          pile.push_back(list.get<SpriteData>((first + uint32_t(i)) % list.count)->self);
        const int32_t x = int32_t(rt.get(pile[0], "X")), y = int32_t(rt.get(pile[0], "Y"));
        note(format("pile %zu sprites of %s at %d, %d, then Update", pile.size(), sn.c_str(), x, y));
        static constexpr int32_t kGroups[] = {1, 2, -1};
        for (size_t i = 0; i < pile.size(); ++i) {
          // Offsets of 0 to 3 pixels vary the overlap while pictures with sides longer than 3
          // still meet.
          rt.set(pile[i], "X", add32(x, bytes.pick(4)));
          rt.set(pile[i], "Y", add32(y, bytes.pick(4)));
          rt.set(pile[i], "Group", kGroups[i]);
        }
        rt.call(control, "Update");
        break;
      }
      case kFaults: {
        // The machine refuses the next few bitmaps, memory DCs or keyboard
        // reads: what is painted meanwhile may miss pixels.
        const int n = 1 + bytes.pick(3);
        // Done before the fault is armed, because it may strike in any later paint, of whichever
        // surface: no background counts as comparable until it is verified anew.
        dirtyAll();
        switch (bytes.pick(3)) {
          case 0:
            note(format("the next %d bitmaps fail", n));
            kvFailBitmapCreations(n);
            break;
          case 1:
            note(format("the next %d memory DCs fail", n));
            kvFailDCCreations(n);
            break;
          default:
            note(format("the next %d keyboard reads fail", n));
            kvFailKeyboardState(n);
            break;
        }
        break;
      }
      case kOpCount: break;
    }
  }

  // Closes a sprite without giving up the application's lock, so later actions can still use or
  // attach a closed one.
  void closeAny() {
    HostObject s = anySprite();
    if (!s) return;
    note("Close " + name(s));
    rt.call(s, "Close");
  }

  // Writes one side or corner with any value, but keeps the surface's area
  // within what a test can afford by shortening the other side.
  void setBounds(Slot& slot) {
    static const char* const kNames[] = {"SurfaceLeft", "SurfaceTop", "SurfaceWidth", "SurfaceHeight"};
    const int param = bytes.pick(4);
    int32_t v;
    // Half of the draws are ordinary: -50 to 249 for a position, 1 to 400 for a size.
    if (bytes.pick(2)) {
      v = param < 2 ? bytes.pick(300) - 50 : 1 + bytes.pick(400);
    } else {
      v = bytes.value();
    }
    note(format("%s.%s = %d", name(slot.control).c_str(), kNames[param], v));
    rt.set(slot.control, kNames[param], v);
    // Read back rather than taken from v, as the other side is needed as well, and clamped like
    // the side the buffers would follow.
    const int64_t w = clampSide(int32_t(rt.get(slot.control, "SurfaceWidth")));
    const int64_t h = clampSide(int32_t(rt.get(slot.control, "SurfaceHeight")));
    // The limit is 32384 * 128 = 4145152 pixels. A width of 65536 counts as 32384, and with a
    // height of 240 makes 7772160, so the height is cut to 128 or less; the product can then no
    // longer exceed the limit.
    if (w * h > kMaxArea) {
      // The side just written keeps its extreme value, and the other one gives way.
      const char* other = param == 3 ? "SurfaceWidth" : "SurfaceHeight";
      const int32_t shortSide = 1 + bytes.pick(128);
      note(format("  and %s = %d", other, shortSide));
      rt.set(slot.control, other, shortSide);
    }
  }

  // The visible part of the background buffer, as bytes.
  std::vector<uint8_t> visibleBackground(const SurfaceData* d) const {
    const SurfaceBitmap* bg = d->backgroundBuffer;
    const int32_t w = d->screenBuffer->width, h = d->screenBuffer->height;
    // An empty result means there is nothing to compare, here and when the copy cannot be made.
    if (!bg->colorBitmap || bg->depth == 0 || w <= 0 || h <= 0) return {};
    void* bits = nullptr;
    HBITMAP copy = createDibSection(w, h, bg->depth, &bits);
    if (!copy) return {};
    // The background is larger than the screen; the part on view begins at the buffer origin.
    // Copying it out makes two backgrounds comparable even when their origins differ.
    rasterCopy(bg->colorBitmap, d->bufferOriginX, d->bufferOriginY, w, h, copy, 0, 0, SRCCOPY);
    // GDI may still hold the copy in its batch; the bits must not be read before it is flushed.
    GdiFlush();
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    std::vector<uint8_t> out(p, p + size_t(dibStride(w, bg->depth)) * size_t(h));
    // Must go before the next check, which would count it as a GDI object no record holds.
    DeleteObject(copy);
    return out;
  }

  // A background that the view reached by Scroll equals a fresh rebuild at
  // that scroll position, when the tiles were painted by pure fills (or by
  // the backdrop alone). The rebuild is what a Depth change would do.
  void verifyBackground(Slot& slot) {
    SurfaceData* d = surface(slot.control);
    // A closed surface, or one whose buffers could not be made, has no background to verify.
    if (!d->blitter || !d->screenBuffer || !d->backgroundBuffer) return;
    const ControlBounds b = rt.bounds(slot.control);
    // If the control's size has changed since the buffers were made, a rebuild would give another
    // size and the bytes would not correspond.
    if (clampSide(int32_t(b.right) - b.left) != d->screenBuffer->width ||
        clampSide(int32_t(b.bottom) - b.top) != d->screenBuffer->height)
      return;
    // Without a handler and without a backdrop nothing defines the pixels, so only the rebuild is
    // done then.
    const bool comparable = slot.clean && (slot.paintMode != 0 || d->backdrop);
    note(format("verify the background of %s at scroll %d, %d (origin %d, %d)%s", name(slot.control).c_str(),
                d->scrollX, d->scrollY, d->bufferOriginX, d->bufferOriginY, comparable ? "" : ": rebuild only"));
    kvFailBitmapCreations(0);  // the verification itself must not miss pixels
    kvFailDCCreations(0);
    const std::vector<uint8_t> before = comparable ? visibleBackground(d) : std::vector<uint8_t>{};
    // Keeps handlers in mode 2 from calling back, so the rebuilt background consists of pure
    // fills.
    verifying = true;
    rebuildBuffers(d);
    verifying = false;
    // Set whether or not a comparison took place: the background is fresh now, and later scrolling
    // can be measured against it.
    slot.clean = true;
    // The rebuild may have replaced the buffers or failed to make them, so they are tested again
    // and read through the record.
    if (!comparable || !d->screenBuffer || !d->backgroundBuffer) return;
    const std::vector<uint8_t> after = visibleBackground(d);
    if (before != after) {
      size_t at = 0;
      while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
      // Turns the byte position into a row of the view. For a width of 33 at depth 24 a row takes
      // 99 bytes, padded to 100, so byte 250 lies in row 2.
      const int32_t stride = dibStride(d->screenBuffer->width, d->backgroundBuffer->depth);
      problems.push_back(
          format("%s: the background that Scroll left at scroll %d, %d differs from a fresh rebuild "
                 "there, first at byte %zu (row %d)",
                 name(slot.control).c_str(), d->scrollX, d->scrollY, at, int(at / size_t(stride))));
    }
  }

  // ---- Invariants --------------------------------------------------------
  // The locks that the records and the application account for on one object.
  struct Tally {
    // The number of locks expected on the object, compared with the host's own count; the text
    // lists who holds them, for the message.
    int count = 0;
    std::string why;
    void add(const std::string& holder) {
      ++count;
      why += " " + holder + ";";
    }
  };

  // Counts the GDI bitmaps a record owns, up to four. Null counts as none, so callers need not
  // test their pointers.
  static int bitmapHandles(const SurfaceBitmap* b) {
    if (!b) return 0;
    return (b->colorBitmap ? 1 : 0) + (b->maskBitmap ? 1 : 0) + (b->maskByteBitmap ? 1 : 0) + (b->paintBitmap ? 1 : 0);
  }

  // `between`: no call of the application is on the stack (no frame loop,
  // collision pass, slide or composition is under way).
  void checkSurface(HostObject control, const SurfaceData* d, bool between, std::vector<std::string>& out,
                    std::map<HostObject, Tally>& expected, int& gdi) const {
    const std::string sn = name(control);
    auto fail = [&](const std::string& what) { out.push_back(sn + ": " + what); };
    if (d->control != control) fail("the record does not point to its control");
    if (between && d->running) fail("running is set between calls");
    const PtrArray& list = d->sprites;
    if (list.count > list.capacity || (list.count > 0 && !list.items)) fail("the sprite list's storage is broken");
    // Collects the sprites that proved sound; the checks on cache and collisions below rely on
    // these alone.
    std::set<const SpriteData*> listed;
    for (uint32_t i = 0; i < list.count; ++i) {
      const SpriteData* sp = list.get<SpriteData>(i);
      if (!sp) {
        fail(format("sprite list entry %u is null", i));
        continue;
      }
      // The order matters: the object must be known to be live before the host is asked for its
      // record.
      if (!rt.isLive(sp->self) || sprite(sp->self) != sp) {
        fail(format("sprite list entry %u is no live sprite", i));
        continue;
      }
      if (!listed.insert(sp).second) fail(format("%s is listed twice", name(sp->self).c_str()));
      if (sp->surface != d) fail(format("%s is listed but points to another surface", name(sp->self).c_str()));
      // The list ascends by priority; equal neighbours are allowed.
      if (i > 0 && list.get<SpriteData>(i - 1)->priority > sp->priority)
        fail(format("the sprite list is out of priority order at %u (%d after %d)", i, sp->priority,
                    list.get<SpriteData>(i - 1)->priority));
      // Each list entry accounts for one lock on its sprite.
      expected[sp->self].add("its surface");
    }
    // The image cache: one entry per picture, counted by the sprites that hold its bitmap.
    const PtrArray& cache = d->imageCache;
    if (cache.count > cache.capacity || (cache.count > 0 && !cache.items)) fail("the image cache's storage is broken");
    std::set<HostObject> cached;
    for (uint32_t i = 0; i < cache.count; ++i) {
      const ImageCacheEntry* e = cache.get<ImageCacheEntry>(i);
      if (!cached.insert(e->picture).second) fail("two cache entries for one picture");
      expected[e->picture].add("a cache entry of " + sn);
      gdi += bitmapHandles(e->bitmap);
      uint32_t users = 0;
      for (const SpriteData* sp : listed) {
        if (sp->image != e->picture) continue;
        ++users;
        if (sp->bitmap != e->bitmap) fail(format("%s does not show its cache entry's bitmap", name(sp->self).c_str()));
      }
      // With a bitmap the count must equal the sprites that use the picture. An entry without one
      // may count more but never fewer: with two users, a count of 3 is reported only if the
      // bitmap exists.
      if (e->bitmap ? e->refCount != users : e->refCount < users)
        fail(format("cache entry of %s counts %u, %u sprites hold its bitmap", name(e->picture).c_str(), e->refCount,
                    users));
      if (e->refCount == 0) fail("a cache entry with no user");
    }
    // A picture needs a cache entry even if its bitmap could not be made, while a bitmap without a
    // picture would belong to nobody.
    for (const SpriteData* sp : listed) {
      if (sp->image && !cached.count(sp->image))
        fail(format("%s has a picture with no cache entry", name(sp->self).c_str()));
      if (!sp->image && sp->bitmap) fail(format("%s has a bitmap without a picture", name(sp->self).c_str()));
    }
    // Collision members: exactly the listed sprites of a non-zero group.
    if (const CollisionManager* m = d->collisions) {
      if (m->owner != d) fail("the collision manager belongs to another surface");
      // Checked between calls only, because a handler called from a collision pass rightly finds
      // it running.
      if (between && (m->passDepth != 0 || m->destroyed)) fail("a collision pass is still marked as running");
      std::set<const SpriteData*> members;
      for (uint32_t i = 0; i < m->members.count; ++i) {
        const SpriteData* sp = m->members.get<SpriteData>(i);
        if (!members.insert(sp).second) fail("a collision member stands twice");
        if (!listed.count(sp)) {
          fail("a collision member is not on the surface");
          continue;
        }
        // A lock on top of the list's own: a sprite of group 1 that is attached and held once by
        // the application must carry three.
        expected[sp->self].add("collision membership");
      }
      for (const SpriteData* sp : listed) {
        // Fails in both directions: for a sprite with a group that is no member, and for a member
        // of group 0.
        if ((sp->group != 0) != (members.count(sp) != 0))
          fail(format("%s of group %d is %sa collision member", name(sp->self).c_str(), sp->group,
                      members.count(sp) ? "" : "not "));
      }
    }
    if (d->backdrop) expected[d->backdrop].add("backdrop of " + sn);
    if (d->target && d->target->graphics) expected[d->target->graphics].add("target of " + sn);
    gdi += bitmapHandles(d->screenBuffer) + bitmapHandles(d->backgroundBuffer) + bitmapHandles(d->backdropBitmap);
    // The background has two 64-pixel tiles to spare on each axis, so the view can slide by 0 to
    // 128 within it. During a slide the origin may pass these limits, hence the restriction to the
    // time between calls.
    if (between && d->backgroundBuffer &&
        (d->bufferOriginX < 0 || d->bufferOriginX > 128 || d->bufferOriginY < 0 || d->bufferOriginY > 128))
      fail(format("the buffer origin %d, %d left 0..128", d->bufferOriginX, d->bufferOriginY));
    // Sizes are compared only when both bitmaps exist. For a screen 257 wide the background has
    // (257 + 63) / 64 + 2 = 7 tiles, 448 pixels, so that a view at origin 128 still ends inside,
    // at 385. The cell grid has (257 + 127) / 128 = 3 columns.
    if (d->screenBuffer && d->backgroundBuffer && d->screenBuffer->colorBitmap && d->backgroundBuffer->colorBitmap) {
      const int32_t w = d->screenBuffer->width, h = d->screenBuffer->height;
      if (d->backgroundBuffer->width != ((w + 63) / 64 + 2) * 64 ||
          d->backgroundBuffer->height != ((h + 63) / 64 + 2) * 64)
        fail("the background buffer does not fit the screen buffer");
      if (d->dirtyColumns != (w + 127) / 128 || d->dirtyRows != (h + 127) / 128)
        fail("the cell grid does not fit the screen");
    }
    const Slot* slot = nullptr;
    for (const Slot& s : slots)
      if (s.control == control) slot = &s;
    // A control without a slot counts as closed too: no window of the application shows it any
    // more.
    const bool closed = !slot || !slot->onWindow;
    if (closed && (d->blitter || d->screenBuffer || d->backgroundBuffer || d->backdropBitmap || d->target ||
                   d->dirtyCells || d->collisions))
      fail("a closed surface holds buffers or a collision manager");
    if (closed && (list.count || list.items || cache.count || cache.items || d->backdrop))
      fail("a closed surface holds sprites, cached pictures or a backdrop, which nothing will release");
  }

  // The records' invariants; `between` adds the ones that hold only between
  // top-level calls: every lock and GDI object accounted for, no loop or
  // pass marked as running, the buffer origin in its range.
  std::vector<std::string> check(bool between) const {
    std::vector<std::string> out;
    // Built up by the passes below: each holder adds the lock it should have, and only then are
    // the totals compared with the host's counts.
    std::map<HostObject, Tally> expected;
    int gdi = 0;
    const std::vector<HostObject> live = rt.liveObjectList();
    for (HostObject o : windows) expected[o].add("the application");
    for (HostObject o : pictures) expected[o].add("the application");
    for (HostObject o : sprites) expected[o].add("the application");
    for (const Slot& s : slots) {
      expected[s.control].add("the application");
      if (s.onWindow) expected[s.control].add("its window");
    }
    // The library keeps this picture from call to call, so its lock is nobody's leak.
    if (sTilePic) expected[sTilePic].add("the library's tile canvas");
    int graphics = 0;
    std::vector<std::string> classes;
    classes.reserve(live.size());
    std::set<const SurfaceData*> surfaces;
    // A pass of its own, so that the surfaces are known before any sprite is looked at: a sprite's
    // surface pointer can then be looked up as an address, without following one that may be
    // stale.
    for (HostObject o : live) {
      classes.push_back(rt.className(o));
      if (classes.back() == "SpriteSurface") surfaces.insert(surface(o));
    }
    for (size_t i = 0; i < live.size(); ++i) {
      const HostObject o = live[i];
      const std::string& cls = classes[i];
      if (cls == "SpriteSurface") {
        checkSurface(o, surface(o), between, out, expected, gdi);
      } else if (cls == "Sprite") {
        const SpriteData* sp = sprite(o);
        if (sp->self != o) out.push_back(name(o) + ": the record does not point to its object");
        if (sp->image) expected[sp->image].add("the Image of " + name(o));
        if (!sp->surface && sp->bitmap) out.push_back(name(o) + ": an unattached sprite holds a bitmap");
        // The flags are bytes; anything but 0 or 1 means the record was overwritten.
        for (uint8_t f : {sp->changed, sp->wasVisible, sp->visible, sp->needsErase, sp->needsDraw})
          if (f > 1) out.push_back(name(o) + format(": a flag holds %u", f));
        if (between && sp->needsErase) out.push_back(name(o) + ": needsErase survived a composition");
        // The record holds the surface's pointer: it must be a live surface's.
        if (sp->surface && !surfaces.count(sp->surface))
          out.push_back(name(o) + ": attached to a surface that is gone");
      } else if (cls == "Graphics") {
        ++graphics;
      }
    }
    // In mid-call the plugin may hold further locks and bitmaps for its own work, so the counts
    // are not compared there.
    if (!between) return out;
    int windowLocks = 0;
    for (size_t i = 0; i < live.size(); ++i) {
      const HostObject o = live[i];
      const std::string& cls = classes[i];
      if (cls == "Window") {
        // A window carries one lock of the application; the surplus is summed over the windows and
        // compared with the number of live graphics objects below.
        windowLocks += rt.lockCount(o) - 1;
        continue;
      }
      // An object nobody accounted for gets an empty tally here, so a single lock on it is already
      // reported.
      const Tally& want = expected[o];
      if (rt.lockCount(o) != want.count)
        out.push_back(format("%s %s has %d locks, the records account for %d:", cls.c_str(), name(o).c_str(),
                             rt.lockCount(o), want.count) +
                      want.why);
    }
    for (size_t i = 0; i < live.size(); ++i)
      if (classes[i] == "Picture" && rt.pictureDescriptionLocks(live[i]) != 0)
        out.push_back(name(live[i]) + ": its description is still locked");
    // The opposite case: a record still names an object the host has released, which the walk over
    // the live objects cannot show.
    for (const auto& [o, tally] : expected)
      if (tally.count > 0 && !rt.isLive(o)) out.push_back(format("%s is referenced but was released", name(o).c_str()));
    if (windowLocks != graphics)
      out.push_back(format("the windows carry %d locks beyond the application's, for %d graphics objects", windowLocks,
                           graphics));
    // Leaves out what the host's pictures and windows own and what was alive at start; the
    // remainder must be exactly the bitmaps counted in the surfaces' records.
    const int gdiNow = kvLiveGdiObjects() - rt.ownedGdiObjects() - gdiAtStart;
    if (gdiNow != gdi)
      out.push_back(format("%d GDI objects alive beyond the host's, the records hold %d", gdiNow, gdi));
    if (kvLiveDCs() - rt.ownedDCs() != dcsAtStart) out.push_back("a memory DC outlived its operation");
    for (const std::string& e : rt.hostErrors()) out.push_back("host error: " + e);
    return out;
  }
};

World::World(host::Runtime& runtime, Bytes& bytes) : impl_(new Impl(runtime, bytes)) {}

World::~World() {
  // Another World may have been started since; its trail must stay in place.
  if (gCrashTrail == &impl_->trail) gCrashTrail = nullptr;
  // The hook's context is the Impl, so the hook must be gone before the Impl is deleted.
  kvSetPeekHook(nullptr, nullptr);
  delete impl_;
}

// Answers 0 when there is no screen bitmap, as for a closed surface, or when its pixels cannot be
// reached.
uint32_t screenHash(const SurfaceData* d) {
  BITMAP bm{};
  // For a DIB section GetObject also tells where the pixels are; for other bitmaps bmBits is null.
  if (!d->screenBuffer || !d->screenBuffer->colorBitmap || !GetObjectA(d->screenBuffer->colorBitmap, sizeof bm, &bm) ||
      !bm.bmBits)
    return 0;
  uint32_t hash = 2166136261u;  // FNV-1a
  const auto* p = static_cast<const uint8_t*>(bm.bmBits);
  for (size_t i = 0, n = size_t(bm.bmWidthBytes) * size_t(bm.bmHeight); i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

// Windows first, then the slots in order, so the results of two runs of the same steps can be
// compared entry by entry.
std::vector<uint32_t> World::pictures() const {
  std::vector<uint32_t> out;
  for (HostObject window : impl_->windows) out.push_back(impl_->rt.windowChecksum(window));
  for (const Slot& slot : impl_->slots) out.push_back(screenHash(impl_->surface(slot.control)));
  return out;
}

const std::string& World::trail() const { return impl_->trail; }
uint64_t World::actions() const { return impl_->actions; }

std::string World::eventCounts() const {
  const uint64_t* e = impl_->events;
  return format("%llu NextFrame, %llu PaintTile, %llu Collision, %llu posted messages",
                static_cast<unsigned long long>(e[int(Kind::NextFrame)]),
                static_cast<unsigned long long>(e[int(Kind::PaintTile)]),
                static_cast<unsigned long long>(e[int(Kind::Collision)]),
                static_cast<unsigned long long>(e[int(Kind::Message)]));
}

void World::start() {
  Impl& w = *impl_;
  gCrashTrail = &w.trail;
  // Taken before the World makes anything, less what the host owns, so that later windows and
  // pictures of the host do not disturb the balance.
  w.gdiAtStart = kvLiveGdiObjects() - w.rt.ownedGdiObjects();
  w.dcsAtStart = kvLiveDCs() - w.rt.ownedDCs();
  w.trail.clear();
  w.slots.reserve(kMaxSlots);  // handlers keep references to slots across calls
  w.windows.push_back(w.rt.newWindow(400, 300));
  w.windows.push_back(w.rt.newWindow(320, 240));
  // A picture that could not be made is left out, so there may be fewer than 8.
  for (int i = 0; i < 8; ++i)
    if (HostObject p = w.makePicture()) w.pictures.push_back(p);
  w.addSurface(0);
  w.addSurface(1);
  // Registered last, so the hook draws no bytes while the surfaces above are being opened.
  kvSetPeekHook(&Impl::peekHook, &w);
}

// Performs one top-level action, with all that handlers do inside it. False means the bytes were
// used up and nothing was done.
bool World::step() {
  Impl& w = *impl_;
  if (w.bytes.ended()) return false;
  w.trail.clear();
  // Problems seen inside the last step's handlers are lost here, so they must be collected through
  // check before.
  w.problems.clear();
  // An application whose surfaces were closed opens new ones.
  size_t open = 0;
  // Adds 1 for each surface still on a window.
  for (const Slot& s : w.slots) open += s.onWindow;
  if (open < 2 && w.bytes.pick(4) == 0) {
    size_t index = w.slots.size();
    // Searches only when the list is full. With fewer than two of six open a closed slot is sure
    // to be found.
    for (size_t i = 0; i < w.slots.size() && index >= kMaxSlots; ++i)
      if (!w.slots[i].onWindow) index = i;
    if (index < w.slots.size()) {
      w.note(format("drop S%zu", index));
      // Gives up the application's lock on the closed control; addSurface then overwrites the
      // slot.
      w.rt.unlock(w.slots[index].control);
    }
    if (index < kMaxSlots) w.addSurface(index);
  }
  w.action(Kind::Top);
  return true;
}

// Problems met inside handlers come first, then those of the full check, which demands that no
// call is on the stack.
std::vector<std::string> World::check() const {
  std::vector<std::string> out = impl_->problems;
  for (std::string& line : impl_->check(true)) out.push_back(std::move(line));
  return out;
}

void World::finish() {
  Impl& w = *impl_;
  w.trail.clear();
  // Must come first: the closing below still runs handlers and posted messages, which may no
  // longer act on lists being taken apart.
  w.finishing = true;
  kvSetPeekHook(nullptr, nullptr);
  // Faults still pending are cancelled, so the release is not disturbed by them.
  kvFailBitmapCreations(0);
  kvFailDCCreations(0);
  kvFailKeyboardState(0);
  kvReleaseAllKeys();
  // Runs the messages still queued while the Impl that their functions point to exists.
  w.rt.pumpMessages();
  // Windows are closed while the application still holds its locks, so the surfaces let go of
  // their sprites and pictures before those locks are dropped.
  for (HostObject window : w.windows) w.rt.closeWindow(window);
  for (Slot& s : w.slots) {
    s.onWindow = false;
    if (s.control) w.rt.unlock(s.control);
  }
  w.slots.clear();
  for (HostObject s : w.sprites) {
    // A sprite whose last lock is ours is closed first, as in holdSprite. One held twice has two
    // locks at its first entry and is just unlocked; at its second it is closed.
    if (w.rt.lockCount(s) == 1) w.rt.call(s, "Close");
    w.rt.unlock(s);
  }
  w.sprites.clear();
  for (HostObject p : w.pictures) w.rt.unlock(p);
  w.pictures.clear();
  for (HostObject window : w.windows) w.rt.unlock(window);
  w.windows.clear();
}

// Meant for the time after finish, with the Runtime still alive.
std::vector<std::string> World::checkFinished() const {
  const Impl& w = *impl_;
  std::vector<std::string> out;
  // The pictures that the plugin keeps for itself, such as its tile canvas, may remain; any other
  // live object was leaked. The message lists the survivors with their locks.
  if (w.rt.liveObjects() != w.rt.pluginHeldPictures()) {
    std::string line = format("%zu objects alive after everything was closed:", w.rt.liveObjects());
    for (HostObject o : w.rt.liveObjectList())
      line += format(" %s(%d locks)", w.rt.className(o).c_str(), w.rt.lockCount(o));
    out.push_back(line);
  }
  // With the surfaces gone no record may hold a bitmap, so the balance must be exactly 0 and not
  // merely match a tally.
  const int gdi = kvLiveGdiObjects() - w.rt.ownedGdiObjects() - w.gdiAtStart;
  if (gdi != 0) out.push_back(format("%d GDI objects left after everything was closed", gdi));
  if (kvLiveDCs() - w.rt.ownedDCs() != w.dcsAtStart) out.push_back("memory DCs left after everything was closed");
  for (const std::string& e : w.rt.hostErrors()) out.push_back("host error: " + e);
  return out;
}

}  // namespace robust
