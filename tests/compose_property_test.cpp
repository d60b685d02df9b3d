// Random scenes (fixed seeds): after every composition the window shows
// exactly the world drawn afresh, background first and then the sprites in
// ascending priority, whatever moved, changed picture, closed, came back,
// changed priority, was repainted or scrolled before it. Also with sprites
// sharing priorities (kept apart from the others of theirs, where the world
// drawn afresh is still the frame: equal priorities do not redraw each
// other), and on two surfaces composing in turn, each showing its world.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compose_world.h"

namespace {

using composetest::ref;
using composetest::SpriteState;

class RandomScenes : public composetest::WorldFixture {
 protected:
  static constexpr int kPictures = 8;  // the largest over a tenth of the screen

  int32_t below(uint32_t n) { return int32_t(random_() % n); }
  bool chance(int percent) { return below(100) < percent; }
  // Priorities stay distinct, so that the reference's order is the list's;
  // or, when shared, one of four, with sprites of one priority kept apart
  // (apart()).
  int32_t freshPriority() {
    if (shared_) return 100 * below(4) - 100;
    for (;;) {
      const int32_t p = below(2000) - 1000;
      if (used_.insert(p).second) return p;
    }
  }
  SpriteState* pick(bool attached) {
    std::vector<SpriteState*> candidates;
    for (SpriteState& s : sprites_)
      if (s.attached == attached) candidates.push_back(&s);
    return candidates.empty() ? nullptr : candidates[size_t(below(uint32_t(candidates.size())))];
  }
  int32_t placeX() { return scrollX() + below(uint32_t(width_) + 120) - 80; }
  int32_t placeY() { return scrollY() + below(uint32_t(height_) + 100) - 60; }

  bool inView(const SpriteState& s) {
    if (s.picture < 0) return false;
    const int64_t sx = int64_t(s.x) - scrollX();
    const int64_t sy = int64_t(s.y) - scrollY();
    return sx < width_ && sx + pictureWidth(s.picture) > 0 && sy < height_ && sy + pictureHeight(s.picture) > 0;
  }
  bool overlap(const SpriteState& a, const SpriteState& b) {
    return a.picture >= 0 && b.picture >= 0 && a.x < b.x + pictureWidth(b.picture) &&
           b.x < a.x + pictureWidth(a.picture) && a.y < b.y + pictureHeight(b.picture) &&
           b.y < a.y + pictureHeight(a.picture);
  }
  // A sprite that came into view at the last composition loses its picture,
  // or one over it or under it is closed.
  void troubleTheArrival(std::ostringstream& log) {
    SpriteState* a = arrived_;
    arrived_ = nullptr;
    if (!a || !a->attached || chance(40)) return;
    if (chance(50)) {
      setPicture(*a, -1);
      log << "picture -1 for the arrival " << a->priority << "; ";
      return;
    }
    for (SpriteState& other : sprites_) {
      if (&other != a && other.attached && overlap(other, *a)) {
        log << "close " << other.priority << " over the arrival " << a->priority << "; ";
        close(other);
        return;
      }
    }
  }

  // One random change; what it did goes to `log`.
  void change(std::ostringstream& log, bool tiles) {
    const int kind = below(100);
    SpriteState* s = pick(true);
    if (kind < 20 && s) {
      move(*s, s->x + below(41) - 20, s->y + below(31) - 15);
      log << "nudge " << s->priority << " to " << s->x << "," << s->y << "; ";
    } else if (kind < 30 && s) {
      // Onto another sprite, above or below it.
      const SpriteState* other = pick(true);
      move(*s, other->x + below(31) - 15, other->y + below(21) - 10);
      log << "move " << s->priority << " onto " << other->priority << "; ";
    } else if (kind < 40 && s) {
      // Out of view, or back into it.
      const bool wasInView = inView(*s);
      if (wasInView) {
        move(*s, scrollX() + (chance(50) ? -200 : width_ + 100), placeY());
      } else {
        move(*s, placeX(), placeY());
        if (inView(*s)) arrived_ = s;
      }
      log << "jump " << s->priority << " to " << s->x << "," << s->y << "; ";
    } else if (kind < 52 && s) {
      setPicture(*s, chance(30) ? -1 : below(kPictures));
      log << "picture " << s->picture << " for " << s->priority << "; ";
    } else if (kind < 60 && s) {
      setPriority(*s, freshPriority());
      setPicture(*s, chance(50) ? s->picture : below(kPictures));
      log << "priority " << s->priority << " and picture " << s->picture << "; ";
    } else if (kind < 67 && s) {
      log << "close " << s->priority << "; ";
      close(*s);
    } else if (kind < 74) {
      if (SpriteState* closed = pick(false)) {
        rt().call(surface_, "Attach", {ref(closed->object)});
        closed->attached = true;
        move(*closed, placeX(), placeY());
        setPicture(*closed, below(kPictures));
        log << "attach " << closed->priority << "; ";
      }
    } else if (kind < 80) {
      if (sprites_.size() < 16) {
        SpriteState& added = add(below(kPictures), placeX(), placeY());
        setPriority(added, freshPriority());
        log << "new " << added.priority << "; ";
      }
    } else if (kind < 90 && tiles) {
      const int32_t column = int32_t(composetest::floorDiv(placeX(), 64));
      const int32_t row = int32_t(composetest::floorDiv(placeY(), 64));
      setTileKind(column, row, below(4));
      rt().call(surface_, "PaintTile", {column, row});
      log << "paint tile " << column << "," << row << "; ";
    } else if (kind < 96) {
      // Every sprite moves a little, or every one but one: erasures that may
      // cover most of the screen, which one copy of the background then
      // makes (the one kept drawn again over it).
      const SpriteState* still = chance(50) ? s : nullptr;
      for (SpriteState& each : sprites_)
        if (each.attached && &each != still) move(each, each.x + below(9) - 4, each.y + below(7) - 3);
      log << (still ? "every sprite but one moved; " : "every sprite moved; ");
    } else {
      log << "nothing; ";
    }
  }

  // Sprites of one priority that overlap: every one after the first goes
  // far out of view, each to a place of its own.
  void apart(std::ostringstream& log) {
    if (!shared_) return;
    int32_t away = 0;
    for (size_t i = 0; i < sprites_.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        SpriteState& s = sprites_[i];
        const SpriteState& t = sprites_[j];
        if (!s.attached || !t.attached || s.priority != t.priority || !overlap(s, t)) continue;
        away += 400;
        move(s, scrollX() - 2000 - away, scrollY());
        log << "apart " << i << "; ";
        break;
      }
  }

  // One surface of a scene, swapped into the fixture while it acts.
  struct Side {
    HostObject window = nullptr, surface = nullptr;
    std::deque<SpriteState> sprites;
    std::set<int32_t> used;
    SpriteState* arrived = nullptr;
  };
  void swapIn(Side& side) {
    std::swap(window_, side.window);
    std::swap(surface_, side.surface);
    std::swap(sprites_, side.sprites);
    std::swap(used_, side.used);
    std::swap(arrived_, side.arrived);
  }

  // One step of the scene on the surface in the fixture.
  void step(std::ostringstream& log, bool tiles) {
    troubleTheArrival(log);
    const int changes = 1 + below(3);
    for (int i = 0; i < changes; ++i) change(log, tiles);
    apart(log);
    if (chance(20)) {
      const int32_t dx = chance(30) ? 0 : below(161) - 80;
      const int32_t dy = chance(30) ? 0 : below(121) - 60;
      scroll(dx, dy);
      log << "scroll " << dx << "," << dy << "; ";
      if (dx == 0 && dy == 0) update();
    } else {
      update();
    }
  }

  // Scenes on `surfaces` surfaces (1 or 2) composing in turn, at every depth.
  void run(bool shared, int surfaces, std::initializer_list<uint32_t> seeds, int32_t width = 200,
           int32_t height = 150) {
    shared_ = shared;
    for (int depth : {8, 16, 32}) {
      for (uint32_t seed : seeds) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth << ", seed " << seed << ", shared priorities " << shared
                                          << ", surfaces " << surfaces);
        random_.seed(seed);
        resetTiles();
        std::vector<Side> sides(static_cast<size_t>(surfaces));
        for (Side& side : sides) {
          swapIn(side);
          sprites_.clear();
          used_.clear();
          arrived_ = nullptr;
          open(width, height, depth);
          for (int i = 0; i < 8; ++i) setPriority(add(below(kPictures), placeX(), placeY()), freshPriority());
          swapIn(side);
        }
        for (int frame = 0; frame < 80; ++frame)
          for (size_t k = 0; k < sides.size(); ++k) {
            swapIn(sides[k]);
            std::ostringstream log;
            // A repainted tile changes the world of every surface: only
            // with one surface.
            step(log, sides.size() == 1);
            const ::testing::AssertionResult shows = showsWorld();
            swapIn(sides[k]);
            ASSERT_TRUE(shows) << "surface " << k << ", frame " << frame << ": " << log.str();
          }
      }
    }
  }

  std::mt19937 random_;
  std::set<int32_t> used_;
  SpriteState* arrived_ = nullptr;
  bool shared_ = false;
};

TEST_F(RandomScenes, EveryFrameEqualsAFullRedraw) {
  makeBackdrop(100, 50);
  makeBlotchyPictures(kPictures);
  run(false, 1, {101u, 202u, 303u});
}

// A small screen, where the sprites moving together often erase most of it.
TEST_F(RandomScenes, EveryFrameEqualsAFullRedrawWhereErasuresCoverMostOfTheScreen) {
  makeBackdrop(100, 50);
  makeBlotchyPictures(kPictures);
  run(false, 1, {111u, 222u}, 96, 72);
  run(false, 1, {444u, 555u}, 200, 56);
}

TEST_F(RandomScenes, EveryFrameEqualsAFullRedrawWithSharedPriorities) {
  makeBackdrop(100, 50);
  makeBlotchyPictures(kPictures);
  run(true, 1, {404u, 505u, 606u});
}

TEST_F(RandomScenes, EverySurfaceShowsItsWorldAsTheyComposeInTurn) {
  makeBackdrop(100, 50);
  makeBlotchyPictures(kPictures);
  run(false, 2, {707u, 808u});
  run(true, 2, {909u});
}

}  // namespace
