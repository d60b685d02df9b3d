// The headless front end: the game on the driven clock, the scripted pilot
// at the keyboard, an animated GIF of every few frames and a PNG of the last.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "apps/demo/frame_view.h"
#include "apps/demo/game.h"
#include "apps/demo/gif_writer.h"
#include "apps/demo/script.h"

namespace demo {

// All the per-frame work sits in the betweenFrames callback that runGame calls. File trouble is
// gathered apart from the game's own problems and joined to them at the end, so a failed write
// never cuts the run short.
HeadlessResult runHeadless(const HeadlessOptions& options) {
  HeadlessResult result;
  GameConfig config;
  config.depth = options.depth;
  config.frameLimit = options.frames;
  // Two sectors: the jump to the second comes halfway.
  config.sectorFrames = std::max(10, options.frames / 2 - 3);
  config.drivenClock = true;

  const std::filesystem::path dir(options.outDir);
  const std::string gifPath = (dir / "demo.gif").string(), pngPath = (dir / "demo.png").string();
  std::vector<std::string> fileProblems;
  if (options.writeFiles) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A folder that cannot be made leaves an entry here, and that entry alone keeps the callback
    // from trying the GIF or the PNG.
    if (ec) fileProblems.push_back("cannot make the folder " + options.outDir + ": " + ec.message());
  }
  // At least 1, since the callback takes the frame number modulo this value.
  const int gifEvery = std::max(1, options.gifEvery);
  // Sixtieths of a second turned into hundredths, the 30 rounding to the nearest. With gifEvery 3
  // and frameSpeed 2, (600 + 30) / 60 gives 10, a tenth of a second for 6 sixtieths. The result is
  // never below 2.
  const int delayCs = std::max(2, (gifEvery * config.frameSpeed * 100 + 30) / 60);

  KeyScript script;
  GifWriter gif;
  bool gifStarted = false, pngWritten = false;
  const auto start = std::chrono::steady_clock::now();
  config.betweenFrames = [&](Game& game, int frame) {
    // Frame `frame` is done, so the keys set now are those the next one reads.
    script.apply(frame + 1);
    host::Runtime& rt = game.runtime();
    if (options.writeFiles && fileProblems.empty()) {
      if (frame % gifEvery == 0) {
        const FrameView view = windowFrame(rt, game.window());
        if (!view) {
          fileProblems.push_back("the window's framebuffer cannot be read");
        } else {
          // Opened at the first captured frame, because the size comes from the view. A failed
          // open is not tried again: its entry in fileProblems closes the outer test.
          if (!gifStarted) gifStarted = gif.open(gifPath, view.width, view.height);
          if (!gifStarted || !gif.add(view, delayCs)) fileProblems.push_back("GIF: " + gif.error());
        }
      }
      // The outer test is not repeated here, so a GIF that fails on this very frame does not stop
      // the PNG.
      if (frame == options.frames) {
        pngWritten = rt.saveWindowPng(game.window(), pngPath);
        if (!pngWritten) fileProblems.push_back(rt.lastError());
      }
    }
    if (options.progress && frame % 50 == 0) {
      const Stats& s = game.stats();
      *options.progress << "frame " << std::setw(5) << frame << "  sector " << s.sector << "  score " << std::setw(6)
                        << s.score << "  sprites " << std::setw(3) << s.spritesOnSurface << "  collisions "
                        << std::setw(5) << s.collisions << "  tiles " << std::setw(5) << s.tilesPainted << "  "
                        << std::fixed << std::setprecision(2) << s.totalMs / std::max(1, s.frames) << " ms/frame"
                        << std::endl;
    }
    if (options.onFrame) options.onFrame(rt, game.window(), frame);
  };

  result.game = runGame(config);
  // The script remembers what it holds but has no destructor to let go, so without this its keys
  // would stay down after the run.
  script.releaseAll();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (gifStarted) {
    if (!gif.close()) fileProblems.push_back("GIF: " + gif.error());
    result.gifFrames = gif.frames();
    result.written.push_back(gifPath);
  }
  if (pngWritten) result.written.push_back(pngPath);
  // Reported only when the game gave no problem of its own. The file problems are added afterwards
  // so that they cannot hide a short run.
  if (result.game.stats.frames != options.frames && result.game.problems.empty())
    result.game.problems.push_back("the game ran " + std::to_string(result.game.stats.frames) + " frames, not " +
                                   std::to_string(options.frames));
  for (std::string& p : fileProblems) result.game.problems.push_back(std::move(p));
  return result;
}

std::string summary(const HeadlessOptions& options, const HeadlessResult& r) {
  const Stats& s = r.game.stats;
  std::ostringstream out;
  out << std::fixed << std::setprecision(2);
  out << "kv-demo: " << s.frames << " frames at depth " << options.depth << " in " << r.seconds << " s\n";
  out << "  frames       " << s.frames << " (sector " << s.sector << " at the end, score " << s.score << ")\n";
  out << "  sprites      " << s.spritesOnSurface << " on the surface at the end, " << s.spritesPeak << " at most, "
      << s.spritesMade << " Sprite objects made\n";
  out << "  collisions   " << s.collisions << " Collision events\n";
  out << "  tiles        " << s.tilesPainted << " painted in PaintTile\n";
  out << "  window       " << s.copies << " copies, " << s.cells << " cells of 128 x 128\n";
  // The divisor is at least 1, so a run that made no frame prints a mean instead of dividing by
  // zero.
  out << "  frame time   mean " << s.totalMs / std::max(1, s.frames) << " ms, worst " << s.worstMs << " ms\n";
  if (!r.written.empty()) {
    out << "  wrote       ";
    for (const std::string& f : r.written) out << " " << f;
    if (r.gifFrames) out << " (" << r.gifFrames << " GIF frames)";
    out << "\n";
  }
  // File problems are in this list too, so a failed PNG alone replaces the checks line with
  // FAILED.
  if (r.game.problems.empty()) {
    out << "  checks       every lock given back, every GDI object and DC released\n";
  } else {
    out << "  FAILED:\n";
    for (const std::string& p : r.game.problems) out << "    " << p << "\n";
  }
  return out.str();
}

}  // namespace demo
