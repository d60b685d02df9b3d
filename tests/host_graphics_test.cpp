// Graphics: drawing with ForeColor, FillRect, DrawLine, Pixel and
// DrawPicture on pictures of every depth, by declaration and by helper,
// clipped to the target.

#include <string.h>

#include "support/fake_plugin.h"
#include "support/fixture.h"

namespace {

namespace fake = kvtest::fake;

using host::Color;

// Draws on small pictures and compares the result pixel by pixel with what the drawing should
// leave. Each test makes a picture of the parameter's depth, takes a graphics on it, and draws
// through that graphics; most then turn the picture into strings with rows() and compare them with
// literal rows. The tests count on a new picture being white, so untouched pixels read as '.'. One
// test instead writes raw source bits and checks the rounding of each pixel, and the last follows
// the device context and the lock counts.
constexpr Color kWhite = 0xFFFFFF;
// Colours every depth stores exactly.
constexpr Color kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kBlack = 0;

// The parameter is the bit depth of the picture drawn on. The entry override hands the fixture the
// fake plugin's entry, and two tests look up services by name through fake::service.
class Graphics : public kvtest::Fixture, public ::testing::WithParamInterface<int32_t> {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }

  // The picture as rows of characters: '.' white, 'r' 'g' 'b' 'y' 'k', '?' other.
  std::vector<std::string> rows(HostObject p) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < rt().pictureHeight(p); ++y) {
      std::string row;
      for (int32_t x = 0; x < rt().pictureWidth(p); ++x) {
        switch (rt().picturePixel(p, x, y)) {
          // The match is exact, so a colour that a depth stored even slightly off becomes '?' and
          // fails the comparison.
          case kWhite: row += '.'; break;
          case kRed: row += 'r'; break;
          case kGreen: row += 'g'; break;
          case kBlue: row += 'b'; break;
          case kYellow: row += 'y'; break;
          case kBlack: row += 'k'; break;
          default: row += '?';
        }
      }
      out.push_back(row);
    }
    return out;
  }
  using Rows = std::vector<std::string>;
};

TEST_P(Graphics, FillRectByItsDeclarationClipsToThePicture) {
  HostObject p = hold(rt().newPicture(6, 4, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  // One lock is the test's own, the other the graphics'.
  EXPECT_EQ(rt().lockCount(p), 2) << "a graphics holds its picture";
  rt().set(g, "ForeColor", kRed);
  rt().call(g, "FillRect", {1, 1, 2, 2});
  rt().setForeColor(g, kBlue);
  // Rows -3 to 1 and columns 4 to 13 are asked for; only rows 0 and 1 of columns 4 and 5 lie in
  // the 6 x 4 picture.
  rt().fillRect(g, 4, -3, 10, 5);
  rt().setForeColor(g, kGreen);
  // Columns -100 to 0, so exactly one column is left after clipping, on the bottom row.
  rt().fillRect(g, -100, 3, 101, 50);
  // A zero or negative width paints nothing; it is not mirrored to the left of x.
  rt().fillRect(g, 2, 2, 0, 5);
  rt().fillRect(g, 2, 2, -3, 5);
  EXPECT_EQ(rows(p), (Rows{"....bb", ".rr.bb", ".rr...", "g....."}));
  EXPECT_EQ(rt().get(g, "Width"), 6);
  EXPECT_EQ(rt().get(g, "Height"), 4);
}

TEST_P(Graphics, FillRectAsThePluginLoadsItPaintsWithForeColorSetByService) {
  HostObject p = hold(rt().newPicture(3, 2, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  auto setInt = reinterpret_cast<KOVASetPropValueIntFn>(fake::service("KOVASetPropValueInt"));
  auto load = reinterpret_cast<KOVALoadObjectMethodFn>(fake::service("KOVALoadObjectMethod"));
  ASSERT_TRUE(setInt(g, "ForeColor", 0));
  // The declaration is spaced differently from usual style, and the lookup must still find the
  // method. What it returns is called directly, with the graphics as first argument.
  auto fill =
      reinterpret_cast<FillRectMethod>(load(g, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
  ASSERT_NE(fill, nullptr);
  fill(g, 0, 0, 2, 2);
  EXPECT_EQ(rows(p), (Rows{"kk.", "kk."}));
}

TEST_P(Graphics, LinesIncludeBothEndsAndPixelsSetOne) {
  HostObject p = hold(rt().newPicture(7, 6, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  rt().setForeColor(g, kBlue);
  rt().call(g, "DrawLine", {0, 0, 6, 0});
  rt().setForeColor(g, kRed);
  // Drawn upwards, from y = 5 to y = 1: both ends count in this direction too.
  rt().drawLine(g, 0, 5, 0, 1);
  rt().setForeColor(g, kGreen);
  rt().drawLine(g, 2, 2, 5, 5);
  // Start and end coincide, which still sets one pixel.
  rt().drawLine(g, 6, 3, 6, 3);
  rt().call(g, "Pixel", {3, 5, kYellow});
  // Outside the 7 pixel width, so it must change nothing.
  rt().setPixel(g, 99, 0, kYellow);
  EXPECT_EQ(rows(p), (Rows{"bbbbbbb", "r......", "r.g....", "r..g..g", "r...g..", "r..y.g."}));
}

TEST_P(Graphics, SteepAndClippedLinesStayOnePixelWide) {
  HostObject p = hold(rt().newPicture(5, 8, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  rt().setForeColor(g, kBlack);
  rt().drawLine(g, 1, 0, 3, 7);
  rt().setForeColor(g, kRed);
  rt().drawLine(g, -10, 7, 100, 7);  // the bottom row, from far outside
  const Rows r = rows(p);
  // The line moves two columns over seven rows, so from one row to the next x may stay or grow by
  // one, never more. Which rows take the step is left open.
  int previous = 1;
  for (int y = 0; y < 7; ++y) {
    const size_t x = r[y].find('k');
    ASSERT_NE(x, std::string::npos) << "row " << y;
    EXPECT_EQ(r[y].find('k', x + 1), std::string::npos) << "row " << y;
    EXPECT_GE(int(x), previous);
    EXPECT_LE(int(x), previous + 1);
    previous = int(x);
  }
  EXPECT_EQ(r[0][1], 'k');
  EXPECT_EQ(r[7], "rrrrr") << "the end (3, 7) is under the red line";
}

TEST_P(Graphics, DrawPictureConvertsFromEveryDepthAndClips) {
  HostObject p = hold(rt().newPicture(5, 4, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  for (int32_t depth : {8, 16, 24, 32}) {
    SCOPED_TRACE("source depth " + std::to_string(depth));
    // The target is shared by the four source depths, so what the previous one drew must go first.
    rt().fillPicture(p, kWhite);
    HostObject src = patternPicture(
        3, 2, [](int32_t x, int32_t y) { return y        ? kYellow
                                                : x == 1 ? kBlue
                                                         : kRed; }, depth);
    rt().call(g, "DrawPicture", {reinterpret_cast<intptr_t>(src), 1, 1});
    // Only the source's yellow second row is inside, on row 0, and its third column falls off the
    // right edge.
    rt().drawPicture(g, src, 3, -1);
    // Only the source's top right pixel, a red one, lands inside, at (0, 3).
    rt().drawPicture(g, src, -2, 3);
    EXPECT_EQ(rows(p), (Rows{"...yy", ".rbr.", ".yyy.", "r...."}));
    drop(src);
  }
}

// Every source value, drawn into a picture of this test's depth, reads back
// as the colour of the source pixel rounded as this depth stores colours: at
// 8 bits each channel to the nearest of the six levels, at 16 to its top five
// bits. The sources hold every palette index, 16-bit words with the unused
// top bit set, and every value of each channel, with a nonzero fourth byte at
// 32 bits; rows of 259 pixels drawn at x = 1 leave pieces of every length.
TEST_P(Graphics, DrawPictureRoundsEverySourceValueAsThisDepthStoresColours) {
  const int32_t depth = GetParam();
  constexpr int32_t kWidth = 259;
  auto rounded = [depth](Color c) {
    auto channel = [depth](uint32_t v) -> uint32_t {
      // Levels are 51 apart, so adding 25 before dividing rounds to the nearest: 25 gives 0, 26
      // gives 51.
      if (depth == 8) return (v + 25) / 51 * 51;
      // The top five bits are kept and their own top three fill the low bits, so 255 stays 255 and
      // 100 becomes 96 | 3 = 99.
      if (depth == 16) return (v >> 3) << 3 | (v >> 3) >> 2;
      return v;
    };
    return channel(c >> 16 & 0xFF) << 16 | channel(c >> 8 & 0xFF) << 8 | channel(c & 0xFF);
  };
  for (int32_t from : {8, 16, 24, 32}) {
    SCOPED_TRACE("source depth " + std::to_string(from));
    HostObject src = hold(rt().newPicture(kWidth, 2, from));
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section, so the size check also guards the
    // use of bmBits below.
    ASSERT_EQ(GetObjectA(rt().pictureBitmap(src), sizeof(ds), &ds), int(sizeof(ds)));
    for (int32_t y = 0; y < 2; ++y) {
      // Rows are stepped by bmWidthBytes because they are padded: 259 pixels of 3 bytes take 777
      // bytes, stored as 780.
      uint8_t* row = static_cast<uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes;
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t i = uint32_t(x + 7 * y) & 0xFF;
        const uint32_t word = (i * 0x9E37u + uint32_t(y) * 0x8000u) & 0xFFFF;
        // Blue, green, red, then the fourth byte. As 7 is odd, i * 7 runs through all 256 values
        // as i does, in another order than blue and green.
        const uint8_t bytes[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + y), uint8_t(0xA5)};
        switch (from) {
          case 8: row[x] = uint8_t(i); break;
          case 16: row[2 * x] = uint8_t(word), row[2 * x + 1] = uint8_t(word >> 8); break;
          default: memcpy(row + x * (from / 8), bytes, size_t(from / 8));
        }
      }
    }
    // One column wider than the source, so column 0 stays free to show any write left of the drawn
    // picture.
    HostObject p = hold(rt().newPicture(kWidth + 1, 2, depth));
    HostObject g = hold(rt().graphicsOf(p));
    rt().drawPicture(g, src, 1, 0);
    DIBSECTION out{};
    ASSERT_EQ(GetObjectA(rt().pictureBitmap(p), sizeof(out), &out), int(sizeof(out)));
    int wrong = 0;
    for (int32_t y = 0; y < 2; ++y) {
      EXPECT_EQ(rt().picturePixel(p, 0, y), kWhite) << "left of the picture, row " << y;
      for (int32_t x = 0; x < kWidth && wrong < 5; ++x) {
        // Between equal depths the colour must arrive unchanged, so no rounding is applied to the
        // expected value.
        const Color want = from == depth ? rt().picturePixel(src, x, y) : rounded(rt().picturePixel(src, x, y));
        const Color got = rt().picturePixel(p, x + 1, y);
        const uint8_t* stored = static_cast<const uint8_t*>(out.dsBm.bmBits) + y * out.dsBm.bmWidthBytes;
        // Read from the stored bits, since this byte is no part of the colour. The depth test
        // comes first because the 4-byte index fits only 32-bit rows.
        const bool spareByte = depth == 32 && from != 32 && stored[4 * (x + 1) + 3] != 0;
        if (got != want || spareByte) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << " reads " << std::hex << got << ", want " << want
                        << (spareByte ? " (its fourth byte is not 0)" : "");
        }
      }
    }
    drop(g);
    drop(p);
    drop(src);
  }
}

TEST_P(Graphics, TheGraphicsDCHasThePictureSelected) {
  HostObject p = hold(rt().newPicture(2, 2, GetParam()));
  HostObject g = hold(rt().graphicsOf(p));
  rt().setPixel(g, 1, 0, kRed);
  auto dcOf = reinterpret_cast<KOVAGraphicsDCFn>(fake::service("KOVAGraphicsDC"));
  HDC dc = dcOf(g);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc, rt().graphicsDC(g));
  // GetPixel returns a COLORREF, which has red in its low byte, so the expected value is built
  // with RGB rather than taken from kRed.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // A second graphics on the same picture draws through the same DC.
  auto pictureGraphics = reinterpret_cast<pluginPictureGraphicsGetterFn>(fake::service("pluginPictureGraphicsGetter"));
  HostObject g2 = hold(pictureGraphics(p));
  EXPECT_EQ(dcOf(g2), dc);
  // The test's lock and one for each graphics; dropping both graphics must bring it back to 1.
  EXPECT_EQ(rt().lockCount(p), 3);
  drop(g);
  drop(g2);
  EXPECT_EQ(rt().lockCount(p), 1);
}

// Runs each test above once per target depth, with names ending in Depth8 to Depth32.
INSTANTIATE_TEST_SUITE_P(Depths, Graphics, ::testing::Values(8, 16, 24, 32),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
