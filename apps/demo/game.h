// The demo game: a scrolling space game on a 4096 x 4096 world, written as
// an application of the host. It runs in a host::Runtime, loads the plugin
// module, places a SpriteSurface on a window and reaches the plugin only
// through properties by name, methods by their declarations and its
// NextFrame, PaintTile and Collision handlers.
//
// One game, two front ends: kv-demo runs it headless on the driven clock
// with a scripted keyboard (runHeadless), kv-play runs it on the real clock
// and shows it with SDL. Whatever drives it, the game reads the keyboard
// only with KeyTest and the time only through the frame loop, so the same
// input gives the same frames.
#pragma once

#include <stdint.h>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace demo {

inline constexpr int kViewWidth = 640, kViewHeight = 480;

struct Stats {
  int frames = 0;
  int spritesOnSurface = 0;  // attached now
  int spritesPeak = 0;       // attached at most
  int spritesMade = 0;       // Sprite objects made (NewSprite and for Attach)
  int collisions = 0;        // Collision events
  int tilesPainted = 0;      // PaintTile events
  uint64_t copies = 0;       // BitBlts into the window's framebuffer
  uint64_t cells = 0;        // 128 x 128 cells those copies covered
  double totalMs = 0, worstMs = 0;
  int score = 0;
  int sector = 1;
};

class Game;

struct GameConfig {
  int depth = 8;           // the surface's Depth: 8, 16 or 32
  int frameSpeed = 2;      // sixtieths of a second per frame
  int frameLimit = 0;      // the game stops after this many frames; 0: when quit() or a click ends it
  int sectorFrames = 900;  // frames of one Run before the hyperspace jump to the next sector
  bool drivenClock = true;
  // Called after every composed frame, with the number of frames so far:
  // from a message that the frame loop dispatches while Run is active,
  // otherwise right after the frame's Update.
  std::function<void(Game&, int frame)> betweenFrames;
};

struct GameResult {
  Stats stats;
  bool stoppedByClick = false;
  // Empty when everything went right: the module loaded, the host saw no
  // misuse, and at the end every lock was given back and every GDI object
  // and memory DC released.
  std::vector<std::string> problems;
};

// Makes a runtime, loads the plugin, plays one game and checks that it left
// nothing behind. Installs no clock but the one `config` asks for.
GameResult runGame(const GameConfig& config);

class Game {
 public:
  Game(host::Runtime& rt, const GameConfig& config);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Intro frames, then Run sector after sector, with a hyperspace jump of
  // a few Update frames and a new Backdrop between them.
  void play();
  // Ends the game after the current frame; may be called from betweenFrames.
  void quit();
  // Closes every sprite and gives back every object the game holds.
  void close();

  host::Runtime& runtime();
  HostObject window() const;
  HostObject control() const;
  const Stats& stats() const;
  bool stoppedByClick() const;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// ---- The headless front end ----------------------------------------------

struct HeadlessOptions {
  int frames = 600;
  int depth = 32;
  std::string outDir = "out";
  bool writeFiles = true;  // outDir/demo.gif (every gifEvery frames) and outDir/demo.png (the last frame)
  int gifEvery = 3;
  std::ostream* progress = nullptr;  // a line per 50 frames
  // Called after every composed frame, after the scripted keys for the
  // next frame are pressed.
  std::function<void(host::Runtime&, HostObject window, int frame)> onFrame;
};

struct HeadlessResult {
  GameResult game;
  int gifFrames = 0;
  double seconds = 0;
  std::vector<std::string> written;  // files
};

// The game on the driven clock with the scripted keyboard.
HeadlessResult runHeadless(const HeadlessOptions& options);
// The closing report of a headless run, several lines.
std::string summary(const HeadlessOptions& options, const HeadlessResult& result);

}  // namespace demo
