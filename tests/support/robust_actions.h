// Random application behaviour for the robustness tests: a byte stream
// decoded into the calls an application makes, at the top level and from
// inside every event handler, and the invariants of the plugin's records
// checked between the calls.
//
// The same decoding serves two drivers: the seeded tester, whose bytes come
// from a generator that never ends, and the fuzzer, whose bytes are its
// input. Whatever the bytes, every call goes through the host as an
// application's would (properties by name, methods by declaration, handlers
// per control); only check() and the background verification look inside
// the records, so this file links the plugin's code.
//
// Use: World w(runtime, bytes); w.start(); while (w.step()) w.check() ...;
// w.finish(); w.checkFinished(). Nothing here uses the test framework: a
// broken invariant comes back as text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/host.h"

struct SurfaceData;

namespace robust {

// Where the decisions come from.
class Bytes {
 public:
  virtual ~Bytes() = default;
  // The next byte; 0 for ever once the stream has ended.
  virtual uint8_t next() = 0;
  virtual bool ended() const = 0;

  int pick(int n) { return n <= 1 ? 0 : next() % n; }
  // An ordinary value (a small one, around a screen) or one at the far ends
  // of the 16- and 32-bit ranges.
  int32_t value();
  // -range .. range.
  int32_t around(int32_t range);
};

// The fuzzer's input.
class BufferBytes final : public Bytes {
 public:
  BufferBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() override { return pos_ < size_ ? data_[pos_++] : 0; }
  bool ended() const override { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A seeded generator (splitmix64): the same seed gives the same run.
class SeededBytes final : public Bytes {
 public:
  explicit SeededBytes(uint64_t seed) : state_(seed) {}
  uint8_t next() override;
  bool ended() const override { return false; }

 private:
  uint64_t state_;
  uint64_t word_ = 0;
  int left_ = 0;
};

// The kind of host a run uses, chosen by a number: most run an application
// on a host with every service; every tenth number runs in the designer;
// every fourth (3, 7, ...) lacks a service or two (never the lock services,
// without which no count could be checked). Fills `settings` when given;
// answers a description.
std::string hostKind(uint64_t number, host::Settings* settings);

// Puts the stand-in's device in the state every run starts from: no key
// down, no injected fault, no hooks, the driven clock.
void resetDevice();

// Text written to stderr when the process dies during a run (a sanitizer
// report, a host abort, a fatal signal): the seed and step, say. The world
// adds the trail of the step that was running. The first call installs the
// tester's own crash reporting: handlers of SIGABRT, SIGSEGV, SIGFPE and
// SIGBUS and the sanitizer's death callback, in place of what was there. A
// driver with reporting of its own (libFuzzer, which writes the input of a
// crash to a file from those very handlers) never calls it; nothing else
// here installs them.
void setCrashContext(const std::string& text);

// A hash of the surface's screen buffer, read from its memory (no DC);
// 0 without one.
uint32_t screenHash(const SurfaceData* surface);

class World {
 public:
  World(host::Runtime& runtime, Bytes& bytes);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Windows, a pool of pictures and the first surfaces. Notes the GDI census.
  void start();
  // One top-level call and everything its handlers do. False, doing
  // nothing, once the bytes have ended.
  bool step();
  // Every invariant that must hold between two top-level calls; one line
  // per broken one, none when all hold.
  std::vector<std::string> check() const;
  // Closes every window and control, closes and drops every sprite the
  // application holds, drops its pictures and windows.
  void finish();
  // After finish: nothing alive but the plugin's own pictures, the GDI
  // census back where start() found it, no host error.
  std::vector<std::string> checkFinished() const;

  // What the application can see and what the plugin would show next: the
  // checksum of every window's framebuffer, then screenHash of every
  // surface. Reads memory only, so that a run goes the same way whether or
  // not it is asked.
  std::vector<uint32_t> pictures() const;

  // The calls of the last step, one a line, nested ones indented.
  const std::string& trail() const;
  // Calls made so far, nested ones included.
  uint64_t actions() const;
  // How many events of each kind the handlers received, as text.
  std::string eventCounts() const;

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace robust
