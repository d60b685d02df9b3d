// kv-play: the demo game in a real window. SDL shows the host window's
// framebuffer after every frame and feeds the keyboard and the left mouse
// button into the stand-in's input state, so KeyTest and ClickToStop work
// as they do in the host; the frame loop runs on the real clock.
//   kv-play [--depth 8|16|32] [--frames N]
// Arrows steer and thrust, Space fires, 1, 2 and 3 switch the surface to 8,
// 16 and 32 bits; a click, Esc or closing the window ends the game.

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/demo/frame_view.h"
#include "apps/demo/game.h"
#include "apps/play/keymap.h"
#include "host/key_codes.h"
#include "platform/device.h"

namespace {

int noDisplay(const std::string& why) {
  fprintf(
      stderr,
      "kv-play: no display (%s).\n"
      "The headless game needs none: make demo, or build/release/bin/kv-demo [--frames N] [--depth D] [--out DIR]\n",
      why.c_str());
  return 1;
}

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = getenv(name); v && *v) return true;
  return false;
}

struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Screen() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// Input is read once a frame. A key or button pressed and released within
// one frame is held until the next, so that the frame loop sees it down, as
// it sees a real click on Windows.
class Input {
 public:
  void press(int vk) {
    kvKeyDown(vk);
    pressedNow_.push_back(vk);
  }
  void release(int vk) {
    if (std::find(pressedNow_.begin(), pressedNow_.end(), vk) != pressedNow_.end())
      late_.push_back(vk);
    else
      kvKeyUp(vk);
  }
  // At the start of each frame's input: the releases held back last time.
  void nextFrame() {
    for (int vk : late_) kvKeyUp(vk);
    late_.clear();
    pressedNow_.clear();
  }

 private:
  std::vector<int> pressedNow_, late_;
};

// The framebuffer on the screen, then the input that arrived meanwhile.
void present(Screen& screen, Input& input, demo::Game& game) {
  const demo::FrameView view = demo::windowFrame(game.runtime(), game.window());
  if (view && view.stride > 0) SDL_UpdateTexture(screen.texture, nullptr, view.bits, view.stride);
  SDL_RenderClear(screen.renderer);
  SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
  SDL_RenderPresent(screen.renderer);
  input.nextFrame();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: game.quit(); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        if (const int vk = play::virtualKeyOf(e.key.keysym.sym))
          e.type == SDL_KEYDOWN ? input.press(vk) : input.release(vk);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) input.press(VK_LBUTTON);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) input.release(VK_LBUTTON);
        break;
      default: break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  demo::GameConfig config;
  config.drivenClock = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--depth"))
      config.depth = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--frames"))
      config.frameLimit = atoi(argv[i + 1]);
  }
  if (config.depth != 8 && config.depth != 16 && config.depth != 32) {
    fprintf(stderr, "kv-play: --depth takes 8, 16 or 32\n");
    return 2;
  }
  if (!hasDisplay()) return noDisplay("DISPLAY is not set");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return noDisplay(SDL_GetError());

  Screen screen;
  screen.window =
      SDL_CreateWindow("KVSpriteSurface demo: arrows steer, Space fires, click to stop", SDL_WINDOWPOS_CENTERED,
                       SDL_WINDOWPOS_CENTERED, demo::kViewWidth * 2, demo::kViewHeight * 2, SDL_WINDOW_RESIZABLE);
  if (!screen.window) return noDisplay(SDL_GetError());
  screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
  if (!screen.renderer) screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_SOFTWARE);
  if (screen.renderer) {
    SDL_RenderSetLogicalSize(screen.renderer, demo::kViewWidth, demo::kViewHeight);
    screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       demo::kViewWidth, demo::kViewHeight);
  }
  if (!screen.texture) {
    fprintf(stderr, "kv-play: %s\n", SDL_GetError());
    return 1;
  }

  Input input;
  config.betweenFrames = [&](demo::Game& game, int) {
    present(screen, input, game);
    // Esc reaches the game as a host key, as a key of a real host would.
    if (game.runtime().call(game.control(), "KeyTest", {host::KeyEscape})) game.quit();
  };
  const demo::GameResult result = demo::runGame(config);
  const demo::Stats& s = result.stats;
  printf("kv-play: %d frames, sector %d, score %d%s; mean %.2f ms per frame\n", s.frames, s.sector, s.score,
         result.stoppedByClick ? ", stopped by a click" : "", s.totalMs / (s.frames ? s.frames : 1));
  for (const std::string& p : result.problems) fprintf(stderr, "kv-play: %s\n", p.c_str());
  return result.problems.empty() ? 0 : 1;
}
