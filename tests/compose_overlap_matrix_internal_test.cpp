// The overlaps the composition keeps from one frame to the next: over seeded
// random rectangles (ones that wrapped at the end of the 16-bit plane, empty
// ones, places with no rectangle), every way of testing gives the bits of the
// plain overlap test, and the rows, their words and the spread of a marking
// stay those of the rectangles placed last while a few of them change.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "compose/overlap_matrix.h"
#include "compose/rect16.h"

namespace {

using Scan = OverlapMatrix::Scan;

constexpr Scan kScans[] = {Scan::Plain, Scan::Sse2, Scan::Avx2};
const char* nameOf(Scan s) { return s == Scan::Plain ? "plain" : s == Scan::Sse2 ? "SSE2" : "AVX2"; }

// A place's rectangle, or none (nullopt-like: `placed` false).
struct Place {
  bool placed = false;
  ControlBounds rect{};
};

Place randomPlace(std::mt19937& rng) {
  Place p;
  const uint32_t kind = rng() % 100;
  if (kind < 5) return p;  // no rectangle: the sprite is not drawn
  p.placed = true;
  if (kind < 12) {
    // Near the far end, so that left + width passes 32767.
    p.rect = rect16(32767 - int32_t(rng() % 40), int32_t(rng() % 600) - 300, 1 + int32_t(rng() % 80),
                    1 + int32_t(rng() % 80));
  } else if (kind < 15) {
    p.rect = rect16(int32_t(rng() % 600), int32_t(rng() % 600), 0, int32_t(rng() % 40));  // empty
  } else {
    p.rect =
        rect16(int32_t(rng() % 640) - 32, int32_t(rng() % 480) - 32, 1 + int32_t(rng() % 64), 1 + int32_t(rng() % 64));
  }
  return p;
}

bool bit(const uint64_t* bits, uint32_t i) { return bits[i / 64] >> (i % 64) & 1; }

bool overlap(const std::vector<Place>& places, uint32_t i, uint32_t j) {
  return places[i].placed && places[j].placed && rects16Overlap(places[i].rect, places[j].rect);
}

void placeAll(OverlapMatrix& m, const std::vector<Place>& places) {
  for (uint32_t i = 0; i < places.size(); ++i) {
    if (places[i].placed)
      m.place(i, places[i].rect);
    else
      m.placeNone(i);
  }
}

TEST(OverlapMatrixMeets, EveryScanGivesTheBitsOfThePlainOverlapTest) {
  const uint32_t counts[] = {1, 63, 64, 65, 500, 4096};
  std::mt19937 rng(11);
  ASSERT_TRUE(canUse(Scan::Plain)) << "the plain scan, under the vector ones, is always there";
  for (const Scan scan : kScans) {
    if (!canUse(scan)) continue;
    for (const uint32_t count : counts) {
      SCOPED_TRACE(std::string(nameOf(scan)) + ", " + std::to_string(count) + " places");
      OverlapMatrix m;
      m.setScan(scan);
      ASSERT_TRUE(m.begin(count));
      std::vector<Place> places(count);
      for (Place& p : places) p = randomPlace(rng);
      placeAll(m, places);
      for (int q = 0; q < 40; ++q) {
        const Place query = randomPlace(rng);
        if (!query.placed) continue;
        std::vector<uint64_t> bits(m.words(), ~uint64_t(0));
        m.meets(query.rect, bits.data());
        for (uint32_t i = 0; i < m.words() * 64; ++i) {
          const bool expected = i < count && places[i].placed && rects16Overlap(places[i].rect, query.rect);
          ASSERT_EQ(bit(bits.data(), i), expected) << "place " << i << " against query " << q;
        }
      }
    }
  }
}

// Every row as the rectangles give it, the words that name a place, and a
// marking spread as a walk in list order would spread it.
void expectRowsOf(const OverlapMatrix& m, const std::vector<Place>& places, std::mt19937& rng) {
  const uint32_t n = uint32_t(places.size()), words = m.words();
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t reach = 0;
    for (uint32_t w = 0; w < words; ++w) reach |= uint64_t(m.row(i)[w] != 0) << w;
    ASSERT_EQ(m.reach(i), reach) << "place " << i;
    for (uint32_t j = 0; j < n; ++j)
      ASSERT_EQ(bit(m.row(i), j), i != j && overlap(places, i, j)) << "row " << i << ", place " << j;
  }
  std::vector<uint64_t> marked(words, 0), among(words, 0);
  for (uint32_t i = 0; i < n; ++i) {
    if (rng() % 100 < 90) among[i / 64] |= uint64_t(1) << (i % 64);
    if (rng() % 100 < 3) marked[i / 64] |= uint64_t(1) << (i % 64);
  }
  std::vector<bool> expected(n);
  for (uint32_t i = 0; i < n; ++i) expected[i] = bit(marked.data(), i);
  for (uint32_t i = 0; i < n; ++i) {
    if (!expected[i] || !bit(among.data(), i)) continue;
    for (uint32_t j = i + 1; j < n; ++j)
      if (bit(among.data(), j) && overlap(places, i, j)) expected[j] = true;
  }
  m.spread(marked.data(), among.data());
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(bit(marked.data(), i), expected[i]) << "spread, place " << i;
}

TEST(OverlapMatrixRows, StayTheOverlapsOfThePlacedRectanglesWhileAFewChange) {
  struct Case {
    const char* name;
    uint32_t count;
    int manyEvery;  // a composition that moves every place, every so many (0: never)
  };
  const Case cases[] = {{"one word", 40, 0},
                        {"500 places", 500, 0},
                        {"500 places, now and then all moving", 500, 9},
                        {"a last word of one place", 129, 5}};
  ASSERT_TRUE(canUse(Scan::Plain)) << "the plain scan, under the vector ones, is always there";
  for (const Scan scan : kScans) {
    if (!canUse(scan)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(scan)) + ", " + c.name);
      std::mt19937 rng(c.count * 7 + uint32_t(scan));
      OverlapMatrix m;
      m.setScan(scan);
      std::vector<Place> places(c.count);
      for (Place& p : places) p = randomPlace(rng);
      int checked = 0;
      for (int composition = 0; composition < 40; ++composition) {
        const bool many = c.manyEvery && composition % c.manyEvery == 0;
        for (Place& p : places)
          if (many || rng() % 100 < 4) p = randomPlace(rng);
        // (After many changes twice running it sits out a few compositions.)
        if (!m.begin(c.count)) {
          ASSERT_TRUE(c.manyEvery) << "composition " << composition;
          continue;
        }
        placeAll(m, places);
        if (!m.update()) continue;
        expectRowsOf(m, places, rng);
        if (HasFatalFailure()) return;
        ++checked;
      }
      // The matrix served most compositions, so the checks above ran.
      EXPECT_GE(checked, 20);
    }
  }
}

}  // namespace
