// Handles of the stand-in's GDI objects as their tables grow and reuse
// slots: every number that is not a live handle is refused, the numbers of
// freed and never used slots and those that differ from a live handle in a
// bit or two among them, and a bitmap stays in one DC at a time.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/device.h"
#include "platform/win32.h"
#include "support/gdi_census.h"
#include "support/windows_skip.h"

namespace {

HBITMAP makeDib(int depth) {
  struct {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};
  } info;
  info.header.biSize = sizeof info.header;
  info.header.biWidth = 2;
  info.header.biHeight = -2;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  info.header.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
}

uintptr_t value(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
HDC dcOf(uintptr_t v) { return reinterpret_cast<HDC>(v); }
HGDIOBJ objectOf(uintptr_t v) { return reinterpret_cast<HGDIOBJ>(v); }

// Numbers near the live handles: each with one or two of its low 22 bits
// changed (another kind, another slot, another generation), and every small
// number, which covers the freed and never used slots of small tables.
std::vector<uintptr_t> suspects(const std::vector<uintptr_t>& live) {
  std::set<uintptr_t> out;
  for (uintptr_t v = 0; v < 0x4000; ++v) out.insert(v);
  for (uintptr_t h : live) {
    for (int a = 0; a < 22; ++a) {
      out.insert(h ^ (uintptr_t{1} << a));
      for (int b = a + 1; b < 22; ++b) out.insert(h ^ (uintptr_t{1} << a) ^ (uintptr_t{1} << b));
    }
    out.insert(h + (uintptr_t{1} << 20));
    out.insert(~h);
  }
  for (uintptr_t h : live) out.erase(h);
  return {out.begin(), out.end()};
}

class PlatformHandles : public kvtest::GdiCensusTest {};

// DCs made past several growths of their table, half of them deleted and
// as many made again in the freed slots: each live DC keeps its own colour,
// and no other number reaches a DC.
TEST_F(PlatformHandles, OnlyLiveHandlesReachDCsAcrossGrowthAndReuse) {
  KV_STAND_IN_ONLY("may hand out any number as a handle");
  std::vector<HDC> dcs;
  for (int i = 0; i < 300; ++i) {
    dcs.push_back(CreateCompatibleDC(nullptr));
    ASSERT_NE(dcs.back(), nullptr);
    SetBkColor(dcs.back(), COLORREF(i));
  }
  std::vector<HDC> stale;
  for (size_t i = 0; i < dcs.size(); i += 2) {
    ASSERT_TRUE(DeleteDC(dcs[i]));
    stale.push_back(dcs[i]);
  }
  std::vector<HDC> live;
  std::vector<COLORREF> colours;
  for (size_t i = 1; i < dcs.size(); i += 2) {
    live.push_back(dcs[i]);
    colours.push_back(COLORREF(i));
  }
  for (int i = 0; i < 150; ++i) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(std::find(stale.begin(), stale.end(), dc), stale.end()) << "a new DC has a deleted one's handle";
    SetBkColor(dc, COLORREF(1000 + i));
    live.push_back(dc);
    colours.push_back(COLORREF(1000 + i));
  }
  EXPECT_EQ(kvLiveDCs(), 300);
  for (size_t i = 0; i < live.size(); ++i) EXPECT_EQ(GetBkColor(live[i]), colours[i]) << "DC " << i;

  std::vector<uintptr_t> liveValues;
  for (HDC dc : live) liveValues.push_back(value(dc));
  for (uintptr_t v : suspects(liveValues)) {
    // CreateCompatibleDC(nullptr) makes a DC like any other.
    const bool wrong = GetBkColor(dcOf(v)) != CLR_INVALID || SetTextColor(dcOf(v), 0) != CLR_INVALID ||
                       DeleteDC(dcOf(v)) || (v != 0 && CreateCompatibleDC(dcOf(v)) != nullptr);
    ASSERT_FALSE(wrong) << "the number " << std::hex << v << " reaches a DC";
  }
  EXPECT_EQ(kvLiveDCs(), 300);
  for (HDC dc : live) EXPECT_TRUE(DeleteDC(dc));
  for (HDC dc : live) EXPECT_FALSE(DeleteDC(dc));
}

// The same for bitmaps, whose table holds the stock bitmap too; and a
// bitmap, wherever its slot, stays selected into one DC at a time.
TEST_F(PlatformHandles, OnlyLiveHandlesReachBitmapsAcrossGrowthAndReuse) {
  KV_STAND_IN_ONLY("may hand out any number as a handle");
  std::vector<HBITMAP> bitmaps;
  for (int i = 0; i < 70; ++i) {
    bitmaps.push_back(makeDib(i % 2 ? 8 : 32));
    ASSERT_NE(bitmaps.back(), nullptr);
  }
  for (size_t i = 0; i < bitmaps.size(); i += 2) ASSERT_TRUE(DeleteObject(bitmaps[i]));
  std::vector<uintptr_t> liveValues;
  for (size_t i = 1; i < bitmaps.size(); i += 2) liveValues.push_back(value(bitmaps[i]));
  for (int i = 0; i < 35; ++i) {
    HBITMAP b = makeDib(24);
    ASSERT_NE(b, nullptr);
    for (size_t k = 0; k < bitmaps.size(); k += 2) {
      EXPECT_NE(b, bitmaps[k]) << "a new bitmap has a deleted one's handle";
    }
    liveValues.push_back(value(b));
  }
  HDC probe = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(probe, objectOf(liveValues[0]));
  ASSERT_NE(stock, nullptr);
  SelectObject(probe, stock);
  liveValues.push_back(value(stock));

  for (uintptr_t v : suspects(liveValues)) {
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(objectOf(v), sizeof bm, &bm), 0) << "the number " << std::hex << v << " reaches a bitmap";
    ASSERT_EQ(SelectObject(probe, objectOf(v)), nullptr) << "the number " << std::hex << v << " was selected";
    ASSERT_FALSE(DeleteObject(objectOf(v))) << "the number " << std::hex << v << " was deleted";
  }
  HDC other = CreateCompatibleDC(nullptr);
  for (size_t i = 0; i + 1 < liveValues.size(); ++i) {
    const HGDIOBJ b = objectOf(liveValues[i]);
    ASSERT_EQ(SelectObject(probe, b), stock);
    EXPECT_EQ(SelectObject(other, b), nullptr) << "bitmap " << i << " went into a second DC";
    EXPECT_FALSE(DeleteObject(b)) << "bitmap " << i << " was deleted while selected";
    ASSERT_EQ(SelectObject(probe, stock), b);
  }
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(probe));
  for (size_t i = 0; i + 1 < liveValues.size(); ++i) EXPECT_TRUE(DeleteObject(objectOf(liveValues[i])));
}

}  // namespace
