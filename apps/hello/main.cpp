// kv-hello: a first application. A SpriteSurface with a backdrop, three balls
// that bounce in NextFrame and off each other in Collision, a paddle steered
// with the arrow keys through KeyTest, and the last frame saved as a PNG.
//   kv-hello [PNG]      (default hello.png)
#include <stdio.h>

#include <vector>

#include "host/host.h"
#include "host/key_codes.h"

struct Ball {
  HostObject sprite;
  int dx, dy;
};

// A picture of w x h filled with `color` inside a white border: white is
// transparent on a sprite, so only the filled part shows.
HostObject picture(host::Runtime& rt, int w, int h, int border, host::Color color) {
  HostObject p = rt.newPicture(w, h, 32);  // blank pictures are white
  HostObject g = rt.graphicsOf(p);
  rt.setForeColor(g, color);
  rt.fillRect(g, border, border, w - 2 * border, h - 2 * border);
  rt.unlock(g);
  return p;
}

int main(int argc, char** argv) {
  const char* png = argc > 1 ? argv[1] : "hello.png";
  host::Runtime rt;
  if (!rt.load()) return fprintf(stderr, "kv-hello: %s\n", rt.lastError().c_str()), 1;
  std::vector<Ball> balls;
  HostObject paddle = nullptr;
  int frames = 0, hits = 0;
  HostObject window = rt.newWindow(320, 240);
  // Every handler goes in before the surface opens (it asks for them then).
  HostObject surface = rt.addControl(window, "SpriteSurface", 0, 0, 320, 240, [&](HostObject surface) {
    rt.onNextFrame(surface, [&](HostObject s) {
      for (Ball& b : balls) {
        const intptr_t x = rt.get(b.sprite, "X") + b.dx, y = rt.get(b.sprite, "Y") + b.dy;
        if (x < 0 || x > 320 - 24) b.dx = -b.dx;
        if (y < 0 || y > 240 - 24) b.dy = -b.dy;
        rt.set(b.sprite, "X", x);
        rt.set(b.sprite, "Y", y);
      }
      const int steer = rt.call(s, "KeyTest", {host::KeyRight}) - rt.call(s, "KeyTest", {host::KeyLeft});
      rt.set(paddle, "X", rt.get(paddle, "X") + 4 * steer);
      if (++frames == 120 || rt.call(s, "KeyTest", {host::KeyEscape})) rt.call(s, "Stop");
    });
    rt.onCollision(surface, [&](HostObject, HostObject s1, HostObject s2) {
      ++hits;
      for (Ball& b : balls)
        if (b.sprite == s1 || b.sprite == s2) b.dx = -b.dx, b.dy = -b.dy;
    });
  });
  rt.set(surface, "Depth", 32);
  rt.set(surface, "FrameSpeed", 1);  // a frame every sixtieth of a second
  HostObject backdrop = picture(rt, 32, 32, 1, 0x203060);
  rt.setObject(surface, "Backdrop", backdrop);  // the surface takes a lock of its own
  HostObject ballPicture = picture(rt, 24, 24, 3, 0xE04020);
  for (int i = 0; i < 3; ++i) {
    HostObject s = rt.callObject(surface, "NewSprite", {intptr_t(ballPicture), 40 + 100 * i, 100});
    rt.set(s, "Group", i + 1);  // sprites of different groups collide
    balls.push_back({s, i % 2 ? -3 : 3, i - 1});
  }
  HostObject paddlePicture = picture(rt, 48, 8, 0, 0x40C040);
  paddle = rt.callObject(surface, "NewSprite", {intptr_t(paddlePicture), 136, 220});  // Group 0: never collides
  // Frames until Stop (or a click: ClickToStop is true by default).
  rt.call(surface, "Run");
  const bool saved = rt.saveWindowPng(window, png);
  printf("kv-hello: %d frames, collisions: %d, %s %s\n", frames, hits, saved ? "wrote" : "could not write", png);
  if (!saved) fprintf(stderr, "kv-hello: %s\n", rt.lastError().c_str());
  for (Ball& b : balls) rt.call(b.sprite, "Close"), rt.unlock(b.sprite);
  rt.call(paddle, "Close");
  for (HostObject o : {paddle, ballPicture, paddlePicture, backdrop}) rt.unlock(o);
  rt.closeWindow(window);  // closes the surface: it gives back what it holds
  rt.unlock(surface);
  rt.unlock(window);
  return saved ? 0 : 1;
}
