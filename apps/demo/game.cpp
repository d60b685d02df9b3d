/*
 * Runs the demo game on a SpriteSurface control, from making the world to checking that the host
 * objects are gone. The control calls back into State: nextFrame advances the game one step,
 * collision settles hits and the tile handler paints the ground. play alternates the control's own
 * loop with short hyperspace jumps stepped through Update, and frameDone gathers timings after a
 * frame. A body holds its position in 1/256 pixel and one lock on its sprite; once marked gone it
 * stays in the list until sweep removes it. close gives back the sprites, the window and then the
 * pictures.
 */
#include "apps/demo/game.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "apps/demo/art.h"
#include "apps/demo/fixed.h"
#include "apps/demo/world.h"
#include "host/key_codes.h"
#include "platform/device.h"

namespace demo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFix = 256;  // positions and speeds in 1/256 pixel

// Digits 1, 2 and 3 pick the surface's colour depth while playing.
constexpr struct { int key, depth; } kDepthKeys[] = {{host::Key1, 8}, {host::Key2, 16}, {host::Key3, 32}};

// Drawing order, lowest first.
constexpr int kCrystalPriority = 5, kRockPriority = 10, kShotPriority = 15, kSaucerPriority = 20, kBulletPriority = 25,
              kShipPriority = 30, kBlastPriority = 40, kHudPriority = 100;
// The ship and its bullets never hit each other, nor hazards each other;
// crystals (a negative group) meet everything and only the ship takes them.
constexpr int kPlayerGroup = 1, kHazardGroup = 3, kPickupGroup = -1;

// The numbers populate starts with. Later moveRocks adds rocks once fewer than 64 of any size are
// left, and moveSaucers replaces saucers below 6.
constexpr int kRocksWanted = 80, kSaucersWanted = 6, kCrystals = 14, kBulletPool = 12;
constexpr int kWarpFrames = 8, kIntroFrames = 3, kLives = 3, kScoreDigits = 6;
constexpr int kRockScore[kRockSizes] = {20, 50, 100};

// Whole world pixels, unlike Body, which counts in 1/256 pixel.
struct Place {
  int x, y;
};
// Where each sector's hyperspace jump lands.
constexpr Place kArrival[kSectors] = {{2048, 2048}, {1150, 3050}};

// Decides which move function handles a body and how collision treats it.
enum class Kind { Ship, Bullet, Rock, Saucer, Shot, Crystal, Blast };

// A sprite of the game with its motion. Positions are the centre.
struct Body {
  Kind kind = Kind::Rock;
  HostObject sprite = nullptr;  // one lock of the game's
  HostObject image = nullptr;   // the picture last given to the sprite
  // On the surface now. A spent bullet is not attached, yet not gone either: it waits in the pool.
  bool attached = false;
  bool gone = false;  // closed; the lock goes at the next sweep
  int x = 0, y = 0, vx = 0, vy = 0;
  int halfW = 0, halfH = 0;
  // The use depends on the kind. timer counts frames to a rock's next picture, a saucer's next
  // shot, a blast's next picture or the end of a bullet or shot. shape picks a rock's look but is
  // a saucer's wandering direction, 0 to 63. hp is for saucers.
  int size = 0, shape = 0, frame = 0, spin = 1, period = 1, timer = 0, hp = 0;
};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The heading (0..15) closest to the direction (dx, dy).
int headingTowards(int dx, int dy) {
  // Takes the heading whose direction has the largest dot product with (dx, dy), so no arctangent
  // is needed. For (0, 5) heading 8, straight down, wins with 5 * 1024. On a tie the lower heading
  // stays, so (0, 0) gives 0.
  int best = 0;
  int64_t bestDot = INT64_MIN;
  for (int h = 0; h < kHeadings; ++h) {
    const int64_t dot = int64_t(dx) * sin64(h * 4) - int64_t(dy) * cos64(h * 4);
    if (dot > bestDot) {
      bestDot = dot;
      best = h;
    }
  }
  return best;
}

uint64_t cellsOf(const KvBlitRecord& r) {
  if (r.width <= 0 || r.height <= 0) return 0;
  // Counts 128 x 128 cells by size, rounding up: a 640 x 480 copy is 5 * 4 = 20 cells, and 129 x 1
  // is 2.
  return uint64_t((r.width + 127) / 128) * uint64_t((r.height + 127) / 128);
}

}  // namespace

struct Game::State {
  State(Game& owner, host::Runtime& runtime, const GameConfig& config);

  // ---- The plugin, by name ----------------------------------------------
  intptr_t get(HostObject o, const char* property) { return rt.get(o, property); }
  void set(HostObject o, const char* property, intptr_t v) { rt.set(o, property, v); }
  bool key(int hostKey) { return rt.call(control, "KeyTest", {hostKey}) != 0; }

  // ---- Bodies -------------------------------------------------------------
  Body& addBody(Kind kind, HostObject picture, int x, int y, int halfW, int halfH, int priority, int group);
  // The sprite is placed by its top left corner in whole pixels, the body by its centre: a ship at
  // 2048 * 256 gets X = 2048 - 16 = 2032.
  void place(const Body& b) {
    set(b.sprite, "X", (b.x >> 8) - b.halfW);
    set(b.sprite, "Y", (b.y >> 8) - b.halfH);
  }
  // Skips the host call when the picture is unchanged, so callers may ask each frame. A null
  // picture hides the sprite.
  void show(Body& b, HostObject picture) {
    if (picture == b.image) return;
    rt.setObject(b.sprite, "Image", picture);
    b.image = picture;
  }
  // Takes the sprite off the surface but keeps its lock, so a bullet can be attached again.
  // Clearing image makes the next show set the picture afresh.
  void closeBody(Body& b) {
    if (!b.attached) return;
    rt.call(b.sprite, "Close");
    b.attached = false;
    b.image = nullptr;
    --stats.spritesOnSurface;
  }
  // For bodies that will not come back. The body itself stays in the list, because callers may be
  // looping over bodies or still hold references to it.
  void retire(Body& b) {
    closeBody(b);
    b.gone = true;
  }
  void attach(Body& b, HostObject picture, int priority, int group);
  void sweep();
  // Null for sprites that are not bodies, such as the score digits, and for bodies already
  // retired.
  Body* bodyOf(HostObject sprite) {
    auto it = bySprite.find(sprite);
    return it == bySprite.end() || it->second->gone ? nullptr : it->second;
  }
  void blastify(Body& b);

  // ---- Making the world -----------------------------------------------------
  void populate();
  void spawnRock(int size, int shape, int x, int y, int vx, int vy);
  void spawnSaucer(int x, int y);
  Place farFromShip(int minDistance);

  // ---- A frame ---------------------------------------------------------------
  void nextFrame();
  void frameDone();
  void stepFlight();
  void stepWarp();
  void steerShip();
  void fire();
  void moveBullets();
  void moveRocks();
  void moveSaucers();
  void moveShots();
  void spinCrystals();
  void animateBlasts();
  void followShip(bool smooth);
  void blinkLamps();
  void updateHud();
  void banner(HostObject picture, int frames);

  // ---- Events ------------------------------------------------------------------
  void collision(HostObject s1, HostObject s2);
  void hitRock(Body& rock, const Body& bullet);
  void hitSaucer(Body& saucer);
  void hitShip();
  void respawnShip();

  // ---- Sectors -----------------------------------------------------------------
  void play();
  void update();
  void startWarp();
  // A frameLimit of zero or less means no limit.
  bool limitReached() const { return config.frameLimit > 0 && frame >= config.frameLimit; }
  void close();

  Game& owner;
  host::Runtime& rt;
  GameConfig config;
  Art art;
  World world;
  // A fixed seed starts each game with the same sequence. Adding or moving a draw changes all that
  // follow.
  Random rng{0xD3E0};
  HostObject window = nullptr;
  HostObject control = nullptr;
  Stats stats;

  // Held by pointer so that a Body keeps its address when the vector grows. bySprite, bullets,
  // ship and references held across addBody rely on this.
  std::vector<std::unique_ptr<Body>> bodies;
  std::map<HostObject, Body*> bySprite;
  std::vector<Body*> bullets;  // the pool: attached while flying, closed otherwise
  Body* ship = nullptr;

  // Shielded ships are in group 0 and blink until shipTimer runs out. Dead ones have no picture,
  // and the same timer counts down to respawnShip.
  enum class ShipState { Flying, Dead, Shielded } shipState = ShipState::Shielded;
  int heading = 0, turnDelay = 0, fireDelay = 0, shipTimer = 60, lives = kLives, gameOverTimer = 0;
  int saucerRespawn = 0, rockRespawn = 0;

  // The head-up display: sprites kept in place on the screen with ScreenX
  // and ScreenY while the view scrolls under them.
  HostObject scoreLabel = nullptr;
  HostObject digits[kScoreDigits]{};
  // The value last given to each digit sprite; the zeros match the picture populate starts them
  // with.
  int shownDigits[kScoreDigits]{};
  HostObject lifeIcons[kLives]{};
  bool lifeShown[kLives]{};
  HostObject bannerSprite = nullptr;
  HostObject bannerPicture = nullptr;  // the game's own lock when made for one banner
  int bannerTimer = 0, bannerWidth = 0;

  enum class Phase { Flight, Warp } phase = Phase::Flight;
  // frame counts on through the whole game. runEnd is the frame at which nextFrame ends the
  // current Run.
  int frame = 0, runEnd = 0, warpStep = 0;
  Place warpFrom{}, warpTo{};
  // stopRequested tells a stop asked for by the game from a click on the surface. inRun is set
  // just around the control's Run, and so tells who must call frameDone.
  bool inRun = false, inFrame = false, stopRequested = false, quitRequested = false, stoppedByClick = false;
  bool closed = false;
  Clock::time_point frameStart;
};

Game::State::State(Game& g, host::Runtime& runtime, const GameConfig& c) : owner(g), rt(runtime), config(c) {
  art.make(rt);
  window = rt.newWindow(kViewWidth, kViewHeight);
  // The handlers are there when the control opens, as an application's are:
  // the surface makes its collision manager only if Collision is handled.
  control = rt.addControl(window, "SpriteSurface", 0, 0, kViewWidth, kViewHeight, [this](HostObject c) {
    // Handlers go on the parameter c, since the member control is assigned when addControl
    // returns.
    rt.onNextFrame(c, [this](HostObject) { nextFrame(); });
    rt.onPaintTile(c, [this](HostObject, HostObject g, int32_t column, int32_t row) {
      ++stats.tilesPainted;
      // The lamps swap every 32 frames: off for frames 0 to 31, on for 32 to 63. blinkLamps
      // repaints at the same rhythm.
      world.paintTile(rt, art, g, column, row, stats.sector - 1, frame / 32 % 2 != 0);
    });
    rt.onCollision(c, [this](HostObject, HostObject s1, HostObject s2) { collision(s1, s2); });
  });

  set(control, "Depth", config.depth);
  set(control, "FrameSpeed", config.frameSpeed);
  set(control, "ClickToStop", 1);
  rt.setObject(control, "Backdrop", art.backdrop[0]);
  // Copies to the window's bitmap are recorded from here on; clearing the list keeps the setup out
  // of the first frame's count.
  kvWatchBitmap(rt.windowBitmap(window));
  kvClearWatchedBlits();
  populate();
}

// x and y are the centre in whole pixels. The reference returned stays valid until sweep removes
// the body. When no sprite can be had the body is still returned, marked gone, so callers may set
// its fields without a check.
Body& Game::State::addBody(Kind kind, HostObject picture, int x, int y, int halfW, int halfH, int priority, int group) {
  auto b = std::make_unique<Body>();
  b->kind = kind;
  b->x = x * kFix;
  b->y = y * kFix;
  b->halfW = halfW;
  b->halfH = halfH;
  // NewSprite gives a priority above every sprite; the game then puts it
  // in its layer, which re-sorts the surface's list.
  b->sprite = rt.callObject(control, "NewSprite", {intptr_t(picture), x - halfW, y - halfH});
  b->image = picture;
  b->attached = b->sprite != nullptr;
  b->gone = !b->sprite;  // no object to be had: the body takes no part
  if (b->sprite) {
    ++stats.spritesMade;
    ++stats.spritesOnSurface;
    set(b->sprite, "Priority", priority);
    set(b->sprite, "Group", group);
    bySprite[b->sprite] = b.get();
  }
  stats.spritesPeak = std::max(stats.spritesPeak, stats.spritesOnSurface);
  bodies.push_back(std::move(b));
  return *bodies.back();
}

void Game::State::attach(Body& b, HostObject picture, int priority, int group) {
  // Picture, layer, group and position are set before Attach, so the sprite joins the surface
  // complete. The body must not be attached already, or spritesOnSurface would count it twice.
  show(b, picture);
  set(b.sprite, "Priority", priority);
  set(b.sprite, "Group", group);
  place(b);
  rt.call(control, "Attach", {intptr_t(b.sprite)});
  b.attached = true;
  ++stats.spritesOnSurface;
  stats.spritesPeak = std::max(stats.spritesPeak, stats.spritesOnSurface);
}

void Game::State::sweep() {
  // Runs when no loop is walking bodies: at the start of a frame and in close. The map entry goes
  // before the lock, so bySprite keeps no key for a released sprite.
  for (auto it = bodies.begin(); it != bodies.end();) {
    Body& b = **it;
    if (!b.gone) {
      ++it;
      continue;
    }
    if (b.sprite) {
      bySprite.erase(b.sprite);
      rt.unlock(b.sprite);
    }
    it = bodies.erase(it);
  }
}

// A destroyed rock or saucer turns into its own explosion: out of the
// collision groups, over everything, with pictures that change each frame.
void Game::State::blastify(Body& b) {
  // With the kind changed, the rock and saucer code passes over this body and later contacts in
  // the same frame do nothing. Each of the eight pictures stays for two frames, so the blast is
  // retired after 16.
  b.kind = Kind::Blast;
  set(b.sprite, "Group", 0);
  set(b.sprite, "Priority", kBlastPriority);
  b.halfW = b.halfH = kBlastSize / 2;
  b.frame = 0;
  b.timer = 2;
  b.vx /= 2;
  b.vy /= 2;
  show(b, art.blast[0]);
  place(b);
}

Place Game::State::farFromShip(int minDistance) {
  // Before the ship exists the middle of the world stands in for it.
  const int sx = ship ? ship->x >> 8 : kWorldSize / 2, sy = ship ? ship->y >> 8 : kWorldSize / 2;
  for (;;) {
    // Elements in braces are evaluated left to right, so x is drawn before y. The loop tries until
    // one axis is farther than minDistance, which must therefore leave room inside the world.
    const Place p{rng.range(64, kWorldSize - 64), rng.range(64, kWorldSize - 64)};
    if (std::abs(p.x - sx) > minDistance || std::abs(p.y - sy) > minDistance) return p;
  }
}

void Game::State::spawnRock(int size, int shape, int x, int y, int vx, int vy) {
  const int half = kRockPixels[size] / 2;
  const int frame0 = rng.range(0, kRockFrames - 1);
  Body& b = addBody(Kind::Rock, art.rock[size][shape][frame0], x, y, half, half, kRockPriority, kHazardGroup);
  b.size = size;
  b.shape = shape;
  b.frame = frame0;
  b.vx = vx;
  b.vy = vy;
  b.spin = rng.range(0, 1) ? 1 : -1;
  // Frames between two rotation steps; with eight steps a full turn takes 24 to 56 frames.
  b.period = rng.range(3, 7);
  b.timer = b.period;
}

void Game::State::spawnSaucer(int x, int y) {
  Body& b =
      addBody(Kind::Saucer, art.saucer[0], x, y, kSaucerWidth / 2, kSaucerHeight / 2, kSaucerPriority, kHazardGroup);
  // Three bullets are needed; hitSaucer counts them down.
  b.hp = 3;
  b.shape = rng.range(0, 63);  // wandering direction
  b.timer = rng.range(40, 100);
}

void Game::State::populate() {
  const Place start = kArrival[0];
  // The ship comes first because farFromShip measures from it. It starts in group 0, under the
  // opening shield.
  ship = &addBody(Kind::Ship, art.ship[0], start.x, start.y, kShipSize / 2, kShipSize / 2, kShipPriority, 0);
  // Rocks drifting across the first minutes' flight from each arrival point,
  // a belt of rocks around it, and the rest anywhere.
  static const Place kOnTheWay[] = {{0, -200},  {-40, -300}, {150, -340},  {300, -330},  {340, -200},
                                    {330, -60}, {180, -20},  {-150, -250}, {-300, -320}, {-340, -150}};
  const int onTheWay = int(sizeof(kOnTheWay) / sizeof(kOnTheWay[0]));
  for (const Place& centre : kArrival)
    for (int i = 0; i < onTheWay; ++i) {
      const Place& d = kOnTheWay[i];
      const int vx = rng.range(-60, 60), vy = rng.range(-60, 60);
      // Each third rock is medium and the others are big.
      spawnRock(i % 3 == 2 ? 1 : 0, i % kRockShapes, centre.x + d.x, centre.y + d.y, vx, vy);
    }
  // Of the 80 rocks 20 are placed above, so 60 remain: the first 40 form the belts, alternating
  // between the arrival points, and 20 go far from the ship.
  for (int i = 0; i < kRocksWanted - kSectors * onTheWay; ++i) {
    Place p;
    if (i < 40) {
      const Place centre = kArrival[i % kSectors];
      // Draws again while the rock would be within 200 x 160 pixels of the start, so that none
      // appears on top of the ship.
      do {
        p = {centre.x + rng.range(-700, 700), centre.y + rng.range(-520, 520)};
      } while (std::abs(p.x - start.x) < 200 && std::abs(p.y - start.y) < 160);
    } else {
      p = farFromShip(600);
    }
    const int size = i % 5 == 4 ? 1 : 0;
    const int vx = rng.range(-160, 160), vy = rng.range(-160, 160);
    // i alternates between the sectors, so dividing by kSectors first gives both belts both
    // shapes; i % kRockShapes alone would tie one shape to each belt.
    spawnRock(size, i / kSectors % kRockShapes, p.x, p.y, vx, vy);
  }
  for (int i = 0; i < kSaucersWanted; ++i) {
    const Place centre = kArrival[i % kSectors];
    // The first two saucers, one for each arrival point, start 520 pixels above it; the rest are
    // spread at random.
    const int x = centre.x + rng.range(-800, 800), y = centre.y + (i < 2 ? -520 : rng.range(-800, 800));
    spawnSaucer(x, y);
  }
  for (int i = 0; i < kCrystals; ++i) {
    const Place centre = kArrival[i % kSectors];
    const Place p = i < 8 ? Place{centre.x + rng.range(-600, 600), centre.y + rng.range(-500, 500)} : farFromShip(400);
    Body& b = addBody(Kind::Crystal, art.crystal[0], p.x, p.y, kCrystalSize / 2, kCrystalSize / 2, kCrystalPriority,
                      kPickupGroup);
    // Different starting frames keep the crystals from glinting in step.
    b.frame = i % kCrystalFrames;
  }
  // Bullets are plain Sprite objects, attached when fired and closed when
  // spent, then attached again with a new picture: the same objects all game.
  for (int i = 0; i < kBulletPool; ++i) {
    auto b = std::make_unique<Body>();
    b->kind = Kind::Bullet;
    b->sprite = rt.newObject("Sprite");
    b->halfW = b->halfH = kBulletSize / 2;
    // Without a sprite the body is dropped and the pool is one bullet shorter.
    if (!b->sprite) continue;
    ++stats.spritesMade;
    bySprite[b->sprite] = b.get();
    bullets.push_back(b.get());
    bodies.push_back(std::move(b));
  }

  // Head-up sprites are not bodies: they stay out of bySprite, so collision ignores them, and
  // close drops them one by one.
  auto hud = [&](HostObject picture) {
    HostObject s = rt.callObject(control, "NewSprite", {intptr_t(picture), 0, 0});
    if (!s) return s;
    ++stats.spritesMade;
    ++stats.spritesOnSurface;
    set(s, "Priority", kHudPriority);
    return s;
  };
  scoreLabel = hud(art.scoreLabel);
  for (HostObject& d : digits) d = hud(art.digit[0]);
  for (int i = 0; i < kLives; ++i) {
    lifeIcons[i] = hud(art.shipIcon);
    lifeShown[i] = true;
  }
  stats.spritesPeak = std::max(stats.spritesPeak, stats.spritesOnSurface);
}

// ---- A frame ------------------------------------------------------------------

void Game::State::nextFrame() {
  if (inFrame) return;  // the game runs no frame inside another
  inFrame = true;
  frameStart = Clock::now();
  ++frame;
  // Removes what the last frame retired before any loop over bodies begins.
  sweep();
  if (phase == Phase::Warp)
    stepWarp();
  else
    stepFlight();
  // After the step, because followShip may have scrolled the view and the display must be put back
  // at its screen position.
  updateHud();
  // Frames stepped by Update have no loop to stop and skip this.
  if (inRun && frame >= runEnd) {
    // "Stop" ends a sector; the surface's "Close" (the same stop) ends the game.
    stopRequested = true;
    rt.call(control, limitReached() ? "Close" : "Stop");
  }
  // Runs once this frame is composed and copied to the window.
  if (inRun) rt.postAction(window, [this] { frameDone(); });
  inFrame = false;
}

// Runs once a frame, either posted by nextFrame during Run or called by update. The time covers
// game logic as well as drawing, since frameStart is taken at the top of nextFrame.
void Game::State::frameDone() {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
  stats.totalMs += ms;
  stats.worstMs = std::max(stats.worstMs, ms);
  const int n = kvWatchedBlitCount();
  for (int i = 0; i < n; ++i) {
    ++stats.copies;
    stats.cells += cellsOf(kvWatchedBlit(i));
  }
  kvClearWatchedBlits();
  stats.frames = frame;
  // Called last, with the statistics up to date; the callback may call quit on the game it is
  // given.
  if (config.betweenFrames) config.betweenFrames(owner, frame);
}

void Game::State::stepFlight() {
  // Depth is set just when it differs, so holding a key does not rebuild the buffers each frame.
  for (const auto& k : kDepthKeys)
    if (key(k.key) && get(control, "Depth") != k.depth) set(control, "Depth", k.depth);  // rebuilds the buffers
  // The ship moves first, so the saucers aim at its new place and the view follows its new
  // position.
  steerShip();
  moveBullets();
  moveRocks();
  moveSaucers();
  moveShots();
  spinCrystals();
  animateBlasts();
  followShip(true);
  blinkLamps();
}

void Game::State::steerShip() {
  const bool left = key(host::KeyLeft), right = key(host::KeyRight), thrust = key(host::KeyUp),
             brake = key(host::KeyDown);
  const bool trigger = key(host::KeySpace);
  Body& s = *ship;
  if (shipState == ShipState::Dead) {
    if (--shipTimer <= 0) respawnShip();
    return;
  }
  // Left and right together cancel out. The first press turns at once, then turnDelay lets one
  // step through every third frame, so a full turn takes 48 frames. Adding 15 modulo 16 steps left
  // without going negative.
  if (left != right) {
    if (turnDelay == 0) {
      heading = (heading + (right ? 1 : kHeadings - 1)) % kHeadings;
      turnDelay = 2;
    } else {
      --turnDelay;
    }
  } else {
    turnDelay = 0;
  }
  const int dirX = sin64(heading * 4), dirY = -cos64(heading * 4);
  if (thrust) {
    // Thrust adds 40 / 256 of a pixel per frame along the heading. Beyond 5 pixels a frame both
    // parts shrink by the same ratio, which keeps the direction.
    s.vx += dirX * 40 / 1024;
    s.vy += dirY * 40 / 1024;
    const int speed = isqrt(int64_t(s.vx) * s.vx + int64_t(s.vy) * s.vy), most = 5 * kFix;
    if (speed > most) {
      s.vx = int(int64_t(s.vx) * most / speed);
      s.vy = int(int64_t(s.vy) * most / speed);
    }
  }
  // Drag takes 1/96 of the speed a frame, or 1/12 when braking. The division drops fractions, so a
  // part below 96, about 0.4 pixel a frame, coasts on without loss until the brake is used.
  s.vx -= s.vx / (brake ? 12 : 96);
  s.vy -= s.vy / (brake ? 12 : 96);
  s.x += s.vx;
  s.y += s.vy;
  const int lo = (kShipSize / 2) * kFix, hi = (kWorldSize - kShipSize / 2) * kFix;
  // The bounce, at half speed, is decided before the clamp; afterwards the overshoot could no
  // longer be seen.
  if (s.x < lo || s.x > hi) s.vx = -s.vx / 2;
  if (s.y < lo || s.y > hi) s.vy = -s.vy / 2;
  s.x = clampInt(s.x, lo, hi);
  s.y = clampInt(s.y, lo, hi);
  place(s);

  if (fireDelay > 0) --fireDelay;
  if (trigger && fireDelay == 0) fire();

  if (shipState == ShipState::Shielded) {
    // Blinking: no picture every other four frames, out of every group.
    if (--shipTimer <= 0) {
      shipState = ShipState::Flying;
      set(s.sprite, "Group", kPlayerGroup);
    }
  }
  // Shown while shipTimer is 8 to 11, hidden for 4 to 7, shown again for 0 to 3. The state is
  // tested again because the shield may just have ended.
  const bool blinkOff = shipState == ShipState::Shielded && shipTimer / 4 % 2 == 1;
  show(s, blinkOff ? nullptr : thrust ? art.shipThrust[heading] : art.ship[heading]);
}

void Game::State::fire() {
  // Any bullet not in flight will do. One lasts 45 frames and one is fired every 7, so at most 7
  // of the 12 are up at once.
  auto free = std::find_if(bullets.begin(), bullets.end(), [](const Body* b) { return !b->attached; });
  if (free == bullets.end()) return;
  Body& b = **free;
  const int dirX = sin64(heading * 4), dirY = -cos64(heading * 4);
  // Starts 16 pixels ahead of the ship's centre and adds 9 pixels a frame to the ship's own speed,
  // so a moving ship does not overtake its bullets.
  b.x = ship->x + dirX * 16 * kFix / 1024;
  b.y = ship->y + dirY * 16 * kFix / 1024;
  b.vx = ship->vx + dirX * 9 * kFix / 1024;
  b.vy = ship->vy + dirY * 9 * kFix / 1024;
  b.timer = 45;
  attach(b, art.bullet, kBulletPriority, kPlayerGroup);
  fireDelay = 7;
}

void Game::State::moveBullets() {
  for (Body* b : bullets) {
    if (!b->attached) continue;
    b->x += b->vx;
    b->y += b->vy;
    if (--b->timer <= 0 || b->x < 0 || b->y < 0 || b->x >= kWorldSize * kFix || b->y >= kWorldSize * kFix) {
      // Closed, not retired, so the sprite returns to the pool.
      closeBody(*b);
      continue;
    }
    place(*b);
  }
}

void Game::State::moveRocks() {
  int rocks = 0;
  for (auto& p : bodies) {
    Body& b = *p;
    if (b.kind != Kind::Rock || b.gone) continue;
    ++rocks;
    b.x += b.vx;
    b.y += b.vy;
    // The world wraps for rocks.
    const int edge = b.halfW * kFix, span = kWorldSize * kFix + 2 * edge;
    // A rock wraps once it is wholly outside, by half its width, and comes back just outside the
    // opposite edge, so it does not pop into view.
    if (b.x < -edge) b.x += span;
    if (b.x > kWorldSize * kFix + edge) b.x -= span;
    if (b.y < -edge) b.y += span;
    if (b.y > kWorldSize * kFix + edge) b.y -= span;
    place(b);
    if (--b.timer <= 0) {
      // Adding kRockFrames keeps the sum positive when spin is -1: frame 0 goes to 7.
      b.frame = (b.frame + b.spin + kRockFrames) % kRockFrames;
      b.timer = b.period;
      show(b, art.rock[b.size][b.shape][b.frame]);
    }
  }
  // After the loop, since spawnRock adds to bodies and would upset the iteration. The counter runs
  // just while rocks are short, giving at most one new rock every 20 frames.
  if (rocks < kRocksWanted - 16 && --rockRespawn <= 0) {
    const Place p = farFromShip(700);
    const int shape = rng.range(0, kRockShapes - 1), vx = rng.range(-160, 160), vy = rng.range(-160, 160);
    spawnRock(0, shape, p.x, p.y, vx, vy);
    rockRespawn = 20;
  }
}

void Game::State::moveSaucers() {
  int saucers = 0;
  const bool shipFlying = shipState == ShipState::Flying;
  // Saucers that fire are noted here and served after the loop, because addBody grows the vector
  // being walked.
  std::vector<Body*> firing;
  for (auto& p : bodies) {
    Body& b = *p;
    if (b.kind != Kind::Saucer || b.gone) continue;
    ++saucers;
    const int dx = (ship->x - b.x) >> 8, dy = (ship->y - b.y) >> 8;
    // At least 1, as it is a divisor below and the ship may be right on top of the saucer.
    const int distance = std::max(1, isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
    int tx, ty;  // the speed it steers towards
    // Within 700 pixels it chases at 2 pixels a frame: for dx = 300, dy = 400 the distance is 500
    // and the target speed (307, 409) in 1/256 pixel. Otherwise it wanders at 1 pixel a frame,
    // turning one step every 8 frames.
    if (shipFlying && distance < 700) {
      tx = dx * 2 * kFix / distance;
      ty = dy * 2 * kFix / distance;
    } else {
      if (frame % 8 == 0) b.shape = (b.shape + 1) % 64;
      tx = sin64(b.shape) * kFix / 1024;
      ty = -cos64(b.shape) * kFix / 1024;
    }
    // Closes a sixteenth of the gap to the wanted speed each frame, so it curves instead of
    // turning sharply.
    b.vx += (tx - b.vx) / 16;
    b.vy += (ty - b.vy) / 16;
    b.x = clampInt(b.x + b.vx, 32 * kFix, (kWorldSize - 32) * kFix);
    b.y = clampInt(b.y + b.vy, 32 * kFix, (kWorldSize - 32) * kFix);
    place(b);
    if (frame % 5 == 0) {
      b.frame = (b.frame + 1) % kSaucerFrames;
      show(b, art.saucer[b.frame]);
    }
    // The timer is reloaded whether or not it fires, so a saucer that comes into range waits out
    // its current count.
    if (--b.timer <= 0) {
      b.timer = rng.range(60, 100);
      if (shipFlying && distance < 450) firing.push_back(&b);
    }
  }
  for (Body* b : firing) {
    const int dx = (ship->x - b->x) >> 8, dy = (ship->y - b->y) >> 8;
    const int distance = std::max(1, isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
    // Shots leave 8 pixels below the centre at 4 pixels a frame and live 90 frames, a reach of
    // about 360 pixels.
    Body& s = addBody(Kind::Shot, art.shot, b->x >> 8, (b->y >> 8) + 8, kShotSize / 2, kShotSize / 2, kShotPriority,
                      kHazardGroup);
    s.vx = dx * 4 * kFix / distance;
    s.vy = dy * 4 * kFix / distance;
    s.timer = 90;
  }
  // A lost saucer is replaced after 240 frames; hitSaucer restarts the wait at each kill.
  if (saucers < kSaucersWanted && --saucerRespawn <= 0) {
    const Place p = farFromShip(600);
    spawnSaucer(p.x, p.y);
    saucerRespawn = 240;
  }
}

void Game::State::moveShots() {
  for (auto& p : bodies) {
    Body& b = *p;
    if (b.kind != Kind::Shot || b.gone) continue;
    b.x += b.vx;
    b.y += b.vy;
    if (--b.timer <= 0) {
      // Shots have no pool, so the body goes for good. They are ended by time alone, not at the
      // world's edge.
      retire(b);
      continue;
    }
    place(b);
  }
}

void Game::State::spinCrystals() {
  if (frame % 5 != 0) return;
  for (auto& p : bodies) {
    Body& b = *p;
    if (b.kind != Kind::Crystal || b.gone) continue;
    b.frame = (b.frame + 1) % kCrystalFrames;
    show(b, art.crystal[b.frame]);
  }
}

void Game::State::animateBlasts() {
  for (auto& p : bodies) {
    Body& b = *p;
    if (b.kind != Kind::Blast || b.gone) continue;
    b.x += b.vx;
    b.y += b.vy;
    place(b);
    if (--b.timer > 0) continue;
    if (++b.frame == kBlastFrames) {
      retire(b);
      continue;
    }
    b.timer = 2;
    show(b, art.blast[b.frame]);
  }
}

// Keeps the ship near the middle of the view, a little ahead of its motion.
void Game::State::followShip(bool smooth) {
  const int sx = int(get(control, "ScrollX")), sy = int(get(control, "ScrollY"));
  // Aims ten frames ahead of the ship, in whole pixels of its speed, and clamps so that the view
  // stays inside the world.
  const int tx = clampInt((ship->x >> 8) + (ship->vx >> 8) * 10 - kViewWidth / 2, 0, kWorldSize - kViewWidth);
  const int ty = clampInt((ship->y >> 8) + (ship->vy >> 8) * 10 - kViewHeight / 2, 0, kWorldSize - kViewHeight);
  int dx = tx - sx, dy = ty - sy;
  if (smooth) {
    // Moves a fifth of the remaining way each frame. Below 5 pixels the fifth would round to 0 and
    // the view would stop short, so the rest is taken at once.
    dx = dx / 5 ? dx / 5 : dx;
    dy = dy / 5 ? dy / 5 : dy;
  }
  if (dx || dy) rt.call(control, "Scroll", {dx, dy});
}

// The landing platforms' lamps change every 32 frames; the tiles near the
// view are painted again through the PaintTile method.
void Game::State::blinkLamps() {
  if (frame % 32 != 0) return;
  const int sx = int(get(control, "ScrollX")), sy = int(get(control, "ScrollY"));
  // Limited to platforms within one tile of the view, to save painting what cannot be seen soon.
  for (const Tile& t : world.platforms()) {
    const int x = t.column * kTileSize, y = t.row * kTileSize;
    if (x + kTileSize < sx - kTileSize || x > sx + kViewWidth + kTileSize || y + kTileSize < sy - kTileSize ||
        y > sy + kViewHeight + kTileSize)
      continue;
    rt.call(control, "PaintTile", {t.column, t.row});
  }
}

// Shows one banner at a time and puts away the one before, sprite first and then its picture. A
// caller that made the picture sets bannerPicture after this call; set earlier, the new picture
// would be unlocked here. A null picture just clears the banner.
void Game::State::banner(HostObject picture, int frames) {
  if (bannerSprite) {
    rt.call(bannerSprite, "Close");
    rt.unlock(bannerSprite);
    --stats.spritesOnSurface;
    bannerSprite = nullptr;
  }
  if (bannerPicture) {
    rt.unlock(bannerPicture);
    bannerPicture = nullptr;
  }
  if (!picture) return;
  bannerSprite = rt.callObject(control, "NewSprite", {intptr_t(picture), 0, 0});
  if (!bannerSprite) return;
  ++stats.spritesMade;
  ++stats.spritesOnSurface;
  stats.spritesPeak = std::max(stats.spritesPeak, stats.spritesOnSurface);
  set(bannerSprite, "Priority", kHudPriority + 1);
  bannerTimer = frames;
  bannerWidth = rt.pictureWidth(picture);
  set(bannerSprite, "ScreenX", (kViewWidth - bannerWidth) / 2);
  set(bannerSprite, "ScreenY", kViewHeight / 3);
}

void Game::State::updateHud() {
  set(scoreLabel, "ScreenX", 14);
  set(scoreLabel, "ScreenY", 10);
  int rest = stats.score;
  // Fills the digits from the right, with leading zeros; a score above 999999 shows its last six
  // digits. The 18-pixel spacing fits the 16-pixel digit pictures.
  for (int i = kScoreDigits - 1; i >= 0; --i) {
    const int d = rest % 10;
    rest /= 10;
    if (d != shownDigits[i]) {
      rt.setObject(digits[i], "Image", art.digit[d]);
      shownDigits[i] = d;
    }
    set(digits[i], "ScreenX", 14 + i * 18);
    set(digits[i], "ScreenY", 28);
  }
  for (int i = 0; i < kLives; ++i) {
    const bool want = i < lives;
    // The picture changes on a difference, while the position is set each frame to hold against
    // scrolling.
    if (want != lifeShown[i]) {
      rt.setObject(lifeIcons[i], "Image", want ? art.shipIcon : nullptr);
      lifeShown[i] = want;
    }
    set(lifeIcons[i], "ScreenX", kViewWidth - 26 * (i + 1) - 6);
    set(lifeIcons[i], "ScreenY", 12);
  }
  if (bannerSprite) {
    if (--bannerTimer <= 0) {
      banner(nullptr, 0);
    } else {
      set(bannerSprite, "ScreenX", (kViewWidth - bannerWidth) / 2);
      set(bannerSprite, "ScreenY", kViewHeight / 3);
    }
  }
  // The end of the game-over pause: lives and score start afresh and the ship returns, while the
  // rocks and saucers carry on as they were.
  if (gameOverTimer > 0 && --gameOverTimer == 0) {
    lives = kLives;
    stats.score = 0;
    respawnShip();
  }
}

// ---- Events ---------------------------------------------------------------------

void Game::State::collision(HostObject s1, HostObject s2) {
  ++stats.collisions;
  // One pair of sprites may be reported after an earlier hit in the same frame has changed them,
  // so the state of both bodies is checked again here.
  Body* a = bodyOf(s1);
  Body* b = bodyOf(s2);
  if (!a || !b) return;
  // The player's side first.
  if (b->kind == Kind::Ship || b->kind == Kind::Bullet) std::swap(a, b);
  // A bullet that has already hit something is closed and no longer attached, so it cannot score
  // twice.
  if (a->kind == Kind::Bullet && a->attached) {
    if (b->kind == Kind::Rock) {
      closeBody(*a);
      hitRock(*b, *a);
    } else if (b->kind == Kind::Saucer) {
      closeBody(*a);
      hitSaucer(*b);
    }
    return;
  }
  // Shielded and dead ships are skipped as well as being in group 0.
  if (a->kind != Kind::Ship || shipState != ShipState::Flying) return;
  switch (b->kind) {
    case Kind::Crystal:
      stats.score += 500;
      {
        // A crystal is moved rather than destroyed, so their number stays the same.
        const Place p = farFromShip(500);
        b->x = p.x * kFix;
        b->y = p.y * kFix;
        place(*b);
      }
      break;
    // The shot is used up and then counts as a hit like the rest; rocks and saucers survive the
    // crash.
    case Kind::Shot: retire(*b); [[fallthrough]];
    case Kind::Rock:
    case Kind::Saucer: hitShip(); break;
    default: break;
  }
}

void Game::State::hitRock(Body& rock, const Body& bullet) {
  stats.score += kRockScore[rock.size];
  // The smallest rocks do not split.
  if (rock.size + 1 < kRockSizes) {
    // Two smaller rocks fly apart across the bullet's path.
    const int bx = bullet.vx >> 6, by = bullet.vy >> 6;
    // The push is at right angles to the bullet: for one going straight up at 9 pixels a frame, vy
    // = -2304 gives by = -36, and the two pieces get 54 and -54 added to vx.
    for (int side = -1; side <= 1; side += 2)
      spawnRock(rock.size + 1, rock.shape, rock.x >> 8, rock.y >> 8, rock.vx + side * by * 3 / 2,
                rock.vy - side * bx * 3 / 2);
  }
  // Last, because it halves the speed that the pieces take over.
  blastify(rock);
}

void Game::State::hitSaucer(Body& saucer) {
  if (--saucer.hp > 0) return;
  stats.score += 200;
  // The wreck becomes part of the ground, so the tile it fell on has to be painted again.
  const Tile t = world.addWreck(saucer.x >> 8, saucer.y >> 8, mix(frame, saucer.x, 0x3EC));
  rt.call(control, "PaintTile", {t.column, t.row});
  blastify(saucer);
  saucerRespawn = 240;
}

void Game::State::hitShip() {
  shipState = ShipState::Dead;
  shipTimer = 50;
  set(ship->sprite, "Group", 0);
  show(*ship, nullptr);
  // The explosion is a body of its own, because the ship's body is kept for the respawn. It takes
  // half the ship's speed, read before that is set to zero.
  Body& boom =
      addBody(Kind::Blast, art.blast[0], ship->x >> 8, ship->y >> 8, kBlastSize / 2, kBlastSize / 2, kBlastPriority, 0);
  boom.timer = 2;
  boom.vx = ship->vx / 2;
  boom.vy = ship->vy / 2;
  ship->vx = ship->vy = 0;
  --lives;
}

void Game::State::respawnShip() {
  // Out of lives: the pause starts once, and the huge shipTimer keeps steerShip from coming back
  // here before updateHud has restored the lives.
  if (lives <= 0) {
    if (gameOverTimer == 0) {
      gameOverTimer = 150;
      banner(art.gameOver, 150);
    }
    shipState = ShipState::Dead;
    shipTimer = 1 << 30;
    return;
  }
  shipState = ShipState::Shielded;
  // The ship returns where it was hit, so 90 frames of shield give time to get away.
  shipTimer = 90;
}

// ---- Sectors ----------------------------------------------------------------------

void Game::State::update() {
  const int before = frame;
  rt.call(control, "Update");
  // Outside Run nothing is posted, so frameDone is called here. An unchanged frame number means
  // the control ran no frame and there is nothing to count.
  if (frame != before) frameDone();
}

void Game::State::startWarp() {
  phase = Phase::Warp;
  warpStep = 0;
  // Counted up first, as the backdrop and the arrival point follow from it: sector 2 uses entry 1,
  // sector 3 entry 0 again.
  ++stats.sector;
  // A new star field: the surface builds its background anew.
  rt.setObject(control, "Backdrop", art.backdrop[(stats.sector - 1) % kSectors]);
  set(ship->sprite, "Group", 0);
  shipState = ShipState::Shielded;
  warpFrom = {ship->x >> 8, ship->y >> 8};
  warpTo = kArrival[(stats.sector - 1) % kSectors];
  heading = headingTowards(warpTo.x - warpFrom.x, warpTo.y - warpFrom.y);
  banner(art.hyperspace, kWarpFrames + 20);
}

void Game::State::stepWarp() {
  ++warpStep;
  // Worked out from the start point each time, so rounding does not add up and step 8 lands
  // exactly. From 2048 to 1150 the first step gives 2048 - 898 / 8 = 1936.
  ship->x = (warpFrom.x + (warpTo.x - warpFrom.x) * warpStep / kWarpFrames) * kFix;
  ship->y = (warpFrom.y + (warpTo.y - warpFrom.y) * warpStep / kWarpFrames) * kFix;
  ship->vx = ship->vy = 0;
  show(*ship, art.shipWarp[heading]);
  place(*ship);
  // Rocks, crystals and blasts move on during the jump; saucers, shots and bullets stand still,
  // and no keys are read.
  moveRocks();
  spinCrystals();
  animateBlasts();
  followShip(false);
  if (warpStep == kWarpFrames) {
    phase = Phase::Flight;
    // The ship lands with the shield set by startWarp and has 60 frames of it left.
    shipTimer = 60;
    const std::string name = "SECTOR " + std::to_string(stats.sector);
    HostObject picture = textPicture(rt, name, 3, 0x66FF99);
    banner(picture, 90);
    bannerPicture = picture;
  }
}

void Game::State::play() {
  {
    HostObject picture = textPicture(rt, "SECTOR 1", 3, 0x66FF99);
    banner(picture, 90);
    bannerPicture = picture;
  }
  // The first frames are run one at a time, before the loop starts.
  for (int i = 0; i < kIntroFrames && !limitReached(); ++i) update();
  while (!limitReached() && !quitRequested) {
    // The run ends after sectorFrames, or earlier if the frame limit comes first.
    runEnd = frame + config.sectorFrames;
    if (config.frameLimit > 0) runEnd = std::min(runEnd, config.frameLimit);
    stopRequested = false;
    inRun = true;
    rt.call(control, "Run");
    inRun = false;
    // Handles messages still waiting, which may include the last frame's posted frameDone.
    rt.pumpMessages();
    // Run came back without nextFrame or quit asking for it, which is taken as a click on the
    // surface.
    if (!stopRequested) {
      stoppedByClick = true;
      break;
    }
    if (limitReached() || quitRequested) break;
    // The hyperspace jump: frames run by Update, outside the loop.
    startWarp();
    while (phase == Phase::Warp && !limitReached() && !quitRequested) update();
  }
}

void Game::State::close() {
  if (closed) return;
  // Set first, so a second call, such as the one from the destructor, does nothing.
  closed = true;
  banner(nullptr, 0);
  for (auto& b : bodies) {
    closeBody(*b);
    b->gone = true;
  }
  sweep();
  // sweep has just freed the bodies these pointers led to.
  bullets.clear();
  ship = nullptr;
  auto drop = [&](HostObject& s) {
    if (!s) return;
    rt.call(s, "Close");
    rt.unlock(s);
    s = nullptr;
  };
  drop(scoreLabel);
  for (HostObject& d : digits) drop(d);
  for (HostObject& l : lifeIcons) drop(l);
  stats.spritesOnSurface = 0;
  kvWatchBitmap(nullptr);
  // The window goes after the sprites, and the pictures last, once nothing here shows them any
  // more.
  rt.closeWindow(window);
  rt.unlock(control);
  rt.unlock(window);
  art.release(rt);
}

// ---- Game ---------------------------------------------------------------------------

Game::Game(host::Runtime& rt, const GameConfig& config) : s_(std::make_unique<State>(*this, rt, config)) {}

Game::~Game() { close(); }

void Game::play() { s_->play(); }

// During a jump or the first frames the flag is enough, as play tests it between frames. Inside
// Run the control must be told to close, with stopRequested set so that it is not taken for a
// click.
void Game::quit() {
  s_->quitRequested = true;
  if (s_->inRun) {
    s_->stopRequested = true;
    s_->rt.call(s_->control, "Close");
  }
}

void Game::close() { s_->close(); }

host::Runtime& Game::runtime() { return s_->rt; }
HostObject Game::window() const { return s_->window; }
HostObject Game::control() const { return s_->control; }
const Stats& Game::stats() const { return s_->stats; }
bool Game::stoppedByClick() const { return s_->stoppedByClick; }

// ---- One whole game in a runtime of its own ------------------------------------------

GameResult runGame(const GameConfig& config) {
  GameResult result;
  // Counts from before the runtime exists, compared at the end once it has been destroyed, so
  // objects left by either the game or the plugin show up.
  const int gdiBefore = kvLiveGdiObjects(), dcsBefore = kvLiveDCs();
  kvReleaseAllKeys();
  if (config.drivenClock)
    kvUseDrivenClock(1000, 4);
  else
    kvUseRealClock();
  kvClearDebugOutput();
  {
    host::Runtime rt;
    if (!rt.load()) {
      result.problems.push_back("the plugin module could not be loaded: " + rt.lastError());
    } else if (!rt.controlRecord("SpriteSurface") || !rt.classRecord("Sprite")) {
      result.problems.push_back("the plugin registered no SpriteSurface control or no Sprite class");
    } else {
      Game game(rt, config);
      game.play();
      // Copied before close, which sets spritesOnSurface to zero.
      result.stats = game.stats();
      result.stoppedByClick = game.stoppedByClick();
      // Closed by hand because the count of live objects below comes before the destructor.
      game.close();
      // The plugin keeps its tile canvas for as long as it is loaded; every
      // other object must be gone now that the game has given its locks back.
      const size_t left = rt.liveObjects() - rt.pluginHeldPictures();
      if (left != 0) {
        std::string which;
        for (const char* cls : {"Sprite", "SpriteSurface", "Picture", "Graphics", "Window"})
          if (size_t n = rt.liveObjects(cls)) which += " " + std::string(cls) + " " + std::to_string(n);
        result.problems.push_back(std::to_string(left) +
                                  " host objects are still alive after the game gave back its locks:" + which);
      }
    }
    // Read after the game is gone but while the runtime lives, so errors raised during closing are
    // included.
    for (const std::string& e : rt.hostErrors()) result.problems.push_back("host error: " + e);
  }
  if (const char* text = kvDebugOutput(); text && *text)
    result.problems.push_back(std::string("the plugin wrote to the debugger output: ") + text);
  if (kvLiveGdiObjects() != gdiBefore)
    result.problems.push_back(std::to_string(kvLiveGdiObjects() - gdiBefore) + " GDI objects were not deleted");
  if (kvLiveDCs() != dcsBefore)
    result.problems.push_back(std::to_string(kvLiveDCs() - dcsBefore) + " memory DCs were not deleted");
  kvReleaseAllKeys();
  return result;
}

}  // namespace demo
