// Graphics: drawing with ForeColor, FillRect, DrawLine, Pixel and
// DrawPicture on pictures of every depth, by declaration and by helper,
// clipped to the target.

#include "support/fake_plugin.h"
#include "support/fixture.h"

namespace {

namespace fake = kvtest::fake;

using host::Color;

constexpr Color kWhite = 0xFFFFFF;
// Colours every depth stores exactly.
constexpr Color kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kBlack = 0;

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
  EXPECT_EQ(rt().lockCount(p), 2) << "a graphics holds its picture";
  rt().set(g, "ForeColor", kRed);
  rt().call(g, "FillRect", {1, 1, 2, 2});
  rt().setForeColor(g, kBlue);
  rt().fillRect(g, 4, -3, 10, 5);
  rt().setForeColor(g, kGreen);
  rt().fillRect(g, -100, 3, 101, 50);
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
  auto fill = reinterpret_cast<FillRectMethod>(
      load(g, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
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
  rt().drawLine(g, 0, 5, 0, 1);
  rt().setForeColor(g, kGreen);
  rt().drawLine(g, 2, 2, 5, 5);
  rt().drawLine(g, 6, 3, 6, 3);
  rt().call(g, "Pixel", {3, 5, kYellow});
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
    rt().fillPicture(p, kWhite);
    HostObject src = patternPicture(3, 2, [](int32_t x, int32_t y) { return y ? kYellow : x == 1 ? kBlue : kRed; },
                                    depth);
    rt().call(g, "DrawPicture", {reinterpret_cast<intptr_t>(src), 1, 1});
    rt().drawPicture(g, src, 3, -1);
    rt().drawPicture(g, src, -2, 3);
    EXPECT_EQ(rows(p), (Rows{"...yy", ".rbr.", ".yyy.", "r...."}));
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
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // A second graphics on the same picture draws through the same DC.
  auto pictureGraphics = reinterpret_cast<pluginPictureGraphicsGetterFn>(fake::service("pluginPictureGraphicsGetter"));
  HostObject g2 = hold(pictureGraphics(p));
  EXPECT_EQ(dcOf(g2), dc);
  EXPECT_EQ(rt().lockCount(p), 3);
  drop(g);
  drop(g2);
  EXPECT_EQ(rt().lockCount(p), 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, Graphics, ::testing::Values(8, 16, 24, 32),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
