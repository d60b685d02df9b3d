// The stand-in's GDI objects: DIB sections and monochrome bitmaps, memory
// DCs, selection, handles, pixels, the census, fault injection, counters
// and the watched-bitmap log.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/device.h"
#include "platform/win32.h"
#include "support/gdi_census.h"
#include "support/windows_skip.h"

namespace {

// A BITMAPINFO with room for a 256-entry colour table.
struct Info {
  // The header must stay first with the colour table right behind it, because get() passes this
  // object off as a BITMAPINFO, which has that layout. The zeroed table leaves unset entries
  // black.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// The sign of `height` goes through unchanged: positive describes a bottom-up bitmap, negative a
// top-down one. biClrUsed stays 0, which stands for the full table at depths of 8 bits or less.
Info dibInfo(int width, int height, int depth) {
  Info info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  info.header.biCompression = BI_RGB;
  return info;
}

// Blue changes fastest, so an index is 36 * red + 6 * green + blue with each level from 0 to 5.
// Index 193 is 36 * 5 + 6 * 2 + 1, which gives red 255, green 102, blue 51. RGBQUAD lists blue
// first. Entries 216 to 255 are left as they were.
void fillCube(Info& info) {
  for (int i = 0; i < 216; ++i) {
    info.colors[i] = RGBQUAD{BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0};
  }
}

// A plain pair with no destructor: the test that makes one deletes `handle` itself. `bits` points
// into the section's own memory, so it must not be used after that.
struct Dib {
  HBITMAP handle = nullptr;
  uint8_t* bits = nullptr;
};

// Negates `height`, so callers pass a positive number and get a top-down bitmap whose first byte
// belongs to the top left pixel. At depth 1 a clear bit is black and a set bit white. If the
// section is refused, `handle` is null, and callers that care must check it.
Dib makeDib(int width, int height, int depth) {
  Info info = dibInfo(width, -height, depth);
  if (depth == 8) fillCube(info);
  if (depth == 1) info.colors[1] = RGBQUAD{255, 255, 255, 0};
  Dib d;
  void* bits = nullptr;
  d.handle = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  d.bits = static_cast<uint8_t*>(bits);
  return d;
}

// A memory DC holding `bitmap` for the life of the object.
class Selected {
 public:
  // SelectObject answers the bitmap that the new DC held before, kept here for the destructor to
  // put back.
  explicit Selected(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, bitmap)) {}
  // Puts the old bitmap back before the DC goes, which releases the test's bitmap. Tests close the
  // scope of a Selected before they call DeleteObject, since a bitmap that is still selected
  // cannot be deleted.
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  // A copy would delete the same DC a second time.
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  HDC dc() const { return dc_; }

 private:
  // Must be declared before `old_`: members are initialised in declaration order, and the
  // initialiser of `old_` selects into `dc_`.
  HDC dc_;
  HGDIOBJ old_;
};

class PlatformGdi : public kvtest::GdiCensusTest {
 protected:
  // Fault injection and the watched bitmap are state outside the fixture object. Clearing them
  // here keeps a test that stops early at a failed ASSERT from upsetting the next one.
  void TearDown() override {
    GdiCensusTest::TearDown();
    kvFailDCCreations(0);
    kvFailBitmapCreations(0);
    kvWatchBitmap(nullptr);
  }
};

// A row takes width * depth bits rounded up to a multiple of 32. Five pixels of 24 bits are 120
// bits, rounded to 128, so the stride is 16; 33 pixels of 1 bit need a second word, so it is 8.
TEST_F(PlatformGdi, DibSectionsHaveRowsOfWholeWordsAndStartBlack) {
  KV_STAND_IN_ONLY(
      "reports a positive biHeight for top-down DIB sections in GetObjectA, "
      "and sizeof(BITMAP) when asked for the size");
  struct Case {
    int width, depth, stride;
  } cases[] = {{1, 1, 4},   {5, 1, 4},    {33, 1, 8}, {1, 8, 4},   {5, 8, 8},    {13, 8, 16}, {1, 16, 4},
               {5, 16, 12}, {13, 16, 28}, {1, 24, 4}, {5, 24, 16}, {13, 24, 40}, {1, 32, 4},  {13, 32, 52}};
  for (const Case& c : cases) {
    // Both row orders must give the same sizes. The sign shows only in dsBmih.biHeight, while
    // bmHeight is 3 either way.
    for (int height : {-3, 3}) {
      SCOPED_TRACE(::testing::Message() << "width " << c.width << " depth " << c.depth << " height " << height);
      Info info = dibInfo(c.width, height, c.depth);
      void* bits = nullptr;
      HBITMAP b = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(b, nullptr);
      ASSERT_NE(bits, nullptr);
      DIBSECTION ds{};
      ASSERT_EQ(GetObjectA(b, sizeof ds, &ds), int{sizeof ds});
      EXPECT_EQ(ds.dsBm.bmWidth, c.width);
      EXPECT_EQ(ds.dsBm.bmHeight, 3);
      EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
      EXPECT_EQ(ds.dsBm.bmBitsPixel, c.depth);
      EXPECT_EQ(ds.dsBm.bmPlanes, 1);
      EXPECT_EQ(ds.dsBm.bmBits, bits);
      EXPECT_EQ(ds.dsBmih.biHeight, height);
      EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(3 * c.stride));
      const std::vector<uint8_t> zeros(size_t(3 * c.stride), 0);
      EXPECT_EQ(memcmp(bits, zeros.data(), zeros.size()), 0);
      BITMAP bm{};
      EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), int{sizeof bm});
      EXPECT_EQ(bm.bmBits, bits);
      // A null buffer asks how many bytes the object would fill, and for a DIB section that is the
      // whole DIBSECTION.
      EXPECT_EQ(GetObjectA(b, 0, nullptr), int{sizeof(DIBSECTION)});
      // One byte less than a BITMAP is too small for either answer, so nothing is reported.
      EXPECT_EQ(GetObjectA(b, sizeof bm - 1, &bm), 0);
      EXPECT_TRUE(DeleteObject(b));
    }
  }
}

// Each case takes a request of a plausible shape and spoils one thing in it, so that a refusal can
// be laid to that one property. The size cases guard the arithmetic: 100000 * 100000 pixels of 4
// bytes is 40,000,000,000 bytes, more than 32 bits can hold, and INT32_MIN has no positive 32-bit
// counterpart to serve as a row count.
TEST_F(PlatformGdi, DibSectionsThatGdiRefusesGiveNothing) {
  KV_STAND_IN_ONLY("makes 4-bit DIB sections, which the stand-in refuses");
  struct Case {
    const char* what;
    int width, height, depth, planes;
    DWORD compression, headerSize;
    UINT usage;
    bool section;
  } cases[] = {
      {"zero width", 0, 4, 24, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"negative width", -4, 4, 24, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"zero height", 4, 0, 24, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"four bits", 4, 4, 4, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"two planes", 4, 4, 24, 2, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"bit fields", 4, 4, 32, 1, 3, 40, DIB_RGB_COLORS, false},
      {"core header", 4, 4, 24, 1, BI_RGB, 12, DIB_RGB_COLORS, false},
      {"palette indices", 4, 4, 8, 1, BI_RGB, 40, 1, false},
      {"file mapping", 4, 4, 24, 1, BI_RGB, 40, DIB_RGB_COLORS, true},
      {"too large", 100000, 100000, 32, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
      {"height overflow", 4, INT32_MIN, 32, 1, BI_RGB, 40, DIB_RGB_COLORS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Info info = dibInfo(c.width, c.height, c.depth);
    info.header.biPlanes = WORD(c.planes);
    info.header.biCompression = c.compression;
    info.header.biSize = c.headerSize;
    // Starts out non-null, so that finding null afterwards proves the failed call cleared it.
    void* bits = &info;
    int mapping = 0;
    // The address of `mapping` serves as a non-null section argument; it is no real file mapping.
    EXPECT_EQ(CreateDIBSection(nullptr, info.get(), c.usage, &bits, c.section ? &mapping : nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  void* bits = &bits;
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

// Writes through the DC and reads the memory, then does the reverse, so both views have to agree
// on where a row lies. Two pixels of 24 bits are 6 bytes, padded to a stride of 8.
TEST_F(PlatformGdi, BottomUpDibsStoreTheTopRowLast) {
  Info info = dibInfo(2, 3, 24);
  void* raw = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(b, nullptr);
  uint8_t* bits = static_cast<uint8_t*>(raw);
  {
    Selected s(b);
    EXPECT_EQ(SetPixel(s.dc(), 1, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(SetPixel(s.dc(), 0, 2, RGB(4, 5, 6)), RGB(4, 5, 6));
    // Stride 8: row 0 of the picture is the last stored row.
    EXPECT_EQ(bits[2 * 8 + 3], 3);
    // Pixel (1, 0) starts at byte 2 * 8 + 3 = 19 and is stored blue, green, red, so RGB(1, 2, 3)
    // appears as 3, 2, 1.
    EXPECT_EQ(bits[2 * 8 + 4], 2);
    EXPECT_EQ(bits[2 * 8 + 5], 1);
    EXPECT_EQ(bits[0], 6);
    EXPECT_EQ(bits[2], 4);
    bits[8] = 0x30;  // stored row 1 is picture row 1
    // The byte at offset 8 is the blue of pixel (0, 1). Its green and red are still zero from
    // creation.
    EXPECT_EQ(GetPixel(s.dc(), 0, 1), RGB(0, 0, 0x30));
  }
  EXPECT_TRUE(DeleteObject(b));
}

TEST_F(PlatformGdi, ColourTablesGivePixelColours) {
  Info info = dibInfo(4, -1, 8);
  // Limits the table to entries 0 to 2, although the memory passed in holds 256.
  info.header.biClrUsed = 3;
  // The 99 sits in the reserved byte and must not show up in the colour read back.
  info.colors[0] = RGBQUAD{10, 20, 30, 99};
  info.colors[2] = RGBQUAD{1, 2, 3, 0};
  info.colors[3] = RGBQUAD{200, 200, 200, 0};  // beyond biClrUsed: not part of the table
  void* raw = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(b, nullptr);
  uint8_t* bits = static_cast<uint8_t*>(raw);
  // The row becomes the indices 0, 2, 3, 255. The last two lie past the three entries of the table
  // and must both read as black, even though colors[3] was filled in.
  bits[1] = 2;
  bits[2] = 3;
  bits[3] = 255;
  Info mono = dibInfo(9, -1, 1);
  mono.colors[0] = RGBQUAD{0, 0, 255, 0};
  mono.colors[1] = RGBQUAD{0, 255, 0, 0};
  void* monoRaw = nullptr;
  HBITMAP m = CreateDIBSection(nullptr, mono.get(), DIB_RGB_COLORS, &monoRaw, nullptr, 0);
  ASSERT_NE(m, nullptr);
  // The leftmost pixel is the highest bit of a byte, so pixel 8 is the top bit of the second byte.
  // Pixel 7 stays 0 and takes entry 0, which is red.
  static_cast<uint8_t*>(monoRaw)[1] = 0x80;  // pixel 8
  {
    Selected s(b);
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(30, 20, 10));
    EXPECT_EQ(GetPixel(s.dc(), 1, 0), RGB(3, 2, 1));
    EXPECT_EQ(GetPixel(s.dc(), 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(s.dc(), 3, 0), RGB(0, 0, 0));
    Selected t(m);
    EXPECT_EQ(GetPixel(t.dc(), 7, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(t.dc(), 8, 0), RGB(0, 255, 0));
  }
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(m));
}

// Rows here are padded to 16 bits, unlike the 32 bits of a DIB section: 10 pixels take 2 bytes. In
// row 0, 0x80 sets pixel 0, and 0x40 in the second byte sets pixel 9.
TEST_F(PlatformGdi, MonochromeBitmapsHaveWordRowsAndReadBlackOrWhite) {
  KV_STAND_IN_ONLY("makes 8-bit bitmaps and ones of negative width with CreateBitmap");
  HBITMAP blank = CreateBitmap(10, 2, 1, 1, nullptr);
  ASSERT_NE(blank, nullptr);
  const uint8_t rows[] = {0x80, 0x40, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF};  // 10 pixels: 2 bytes a row
  HBITMAP drawn = CreateBitmap(10, 4, 1, 1, rows);
  ASSERT_NE(drawn, nullptr);
  BITMAP bm{};
  // Offering room for a DIBSECTION still yields just a BITMAP. With the null bmBits checked below,
  // this is how a plain bitmap differs from a DIB section.
  EXPECT_EQ(GetObjectA(drawn, sizeof(DIBSECTION), &bm), int{sizeof bm});
  EXPECT_EQ(bm.bmWidth, 10);
  EXPECT_EQ(bm.bmHeight, 4);
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmBits, nullptr);
  EXPECT_EQ(GetObjectA(drawn, 0, nullptr), int{sizeof(BITMAP)});
  {
    Selected s(blank);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(GetPixel(s.dc(), x, y), 0u) << x << "," << y;
    Selected d(drawn);
    const COLORREF white = 0x00FFFFFF;
    EXPECT_EQ(GetPixel(d.dc(), 0, 0), white);
    EXPECT_EQ(GetPixel(d.dc(), 1, 0), 0u);
    EXPECT_EQ(GetPixel(d.dc(), 9, 0), white);
    EXPECT_EQ(GetPixel(d.dc(), 8, 0), 0u);
    EXPECT_EQ(GetPixel(d.dc(), 9, 2), 0u);  // bit 0 of a row's second byte lies past pixel 9
    EXPECT_EQ(GetPixel(d.dc(), 5, 3), white);
    // SetPixel picks the nearer of black and white.
    EXPECT_EQ(SetPixel(s.dc(), 3, 1, RGB(200, 100, 100)), white);
    // By squared distance RGB(200, 100, 100) is 51075 from white and 60000 from black, so it
    // became white. RGB(100, 100, 100) is 72075 from white and 30000 from black, so it turns
    // black.
    EXPECT_EQ(SetPixel(s.dc(), 4, 1, RGB(100, 100, 100)), 0u);
    EXPECT_EQ(GetPixel(s.dc(), 3, 1), white);
  }
  // Refused in turn for 8 bits a pixel, two planes and a negative width.
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(-1, 4, 1, 1, nullptr), nullptr);
  EXPECT_TRUE(DeleteObject(blank));
  EXPECT_TRUE(DeleteObject(drawn));
}

// An empty size is not an error: the answer is the shared 1 by 1 bitmap that fresh DCs hold. It
// stays out of the census, so the live count is 0 although a handle was returned.
TEST_F(PlatformGdi, AnEmptyMonochromeBitmapIsTheStockOne) {
  HBITMAP empty = CreateBitmap(0, 5, 1, 1, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(kvLiveGdiObjects(), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  Dib d = makeDib(2, 2, 24);
  EXPECT_EQ(SelectObject(dc, d.handle), empty);  // a fresh DC holds the stock bitmap
  // Selecting the stock bitmap back releases `d`, so that it can be deleted at the end.
  EXPECT_EQ(SelectObject(dc, empty), d.handle);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(empty, sizeof bm, &bm), int{sizeof bm});
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_TRUE(DeleteObject(empty));  // stock objects are never really deleted
  // The handle still answers after the successful DeleteObject, which shows that the call left the
  // object alone.
  EXPECT_EQ(GetObjectA(empty, sizeof bm, &bm), int{sizeof bm});
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(d.handle));
}

TEST_F(PlatformGdi, FreshDCsHoldTheDefaultBitmapAndColours) {
  KV_NEEDS_DEVICE();
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(kvLiveDCs(), 1);
  EXPECT_EQ(kvLiveGdiObjects(), 0) << "the default bitmap is not the program's";
  EXPECT_EQ(GetBkColor(dc), 0x00FFFFFFu);
  EXPECT_EQ(GetTextColor(dc), 0u);
  // The setters answer the colour they replace, here the defaults of white background and black
  // text.
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), 0x00FFFFFFu);
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), 0u);
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID) << "the default bitmap has no pixels to read";
  EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
  HDC compatible = CreateCompatibleDC(dc);
  EXPECT_NE(compatible, nullptr);
  // `dc` has its background at RGB(1, 2, 3) by now, so white here proves that a compatible DC
  // starts from the defaults and does not inherit colours.
  EXPECT_EQ(GetBkColor(compatible), 0x00FFFFFFu);
  EXPECT_TRUE(DeleteDC(compatible));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(kvLiveDCs(), 0);
}

TEST_F(PlatformGdi, SelectObjectAnswersThePreviousBitmap) {
  Dib a = makeDib(4, 4, 32);
  Dib b = makeDib(4, 4, 8);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(dc, a.handle);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(dc, a.handle), a.handle) << "selecting the held bitmap again answers it";
  EXPECT_EQ(SelectObject(dc, b.handle), a.handle);
  EXPECT_EQ(SelectObject(dc, stock), b.handle);
  // Null is refused as an object, and it does not serve to deselect. Putting `stock` back just
  // before is what released `b`.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, a.handle), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(a.handle));
  EXPECT_TRUE(DeleteObject(b.handle));
}

TEST_F(PlatformGdi, ABitmapLivesInOneDCAtATime) {
  KV_STAND_IN_ONLY("deletes a bitmap that is still selected into a DC");
  Dib a = makeDib(4, 4, 24);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(first, a.handle);
  // Refused because `first` still holds the bitmap. The failed calls must leave that selection as
  // it was, which the next SelectObject on `first` confirms by answering `a.handle`.
  EXPECT_EQ(SelectObject(second, a.handle), nullptr);
  EXPECT_FALSE(DeleteObject(a.handle)) << "a selected bitmap cannot be deleted";
  EXPECT_EQ(SelectObject(first, stock), a.handle);
  EXPECT_NE(SelectObject(second, a.handle), nullptr);
  EXPECT_TRUE(DeleteDC(second));  // deleting the DC lets the bitmap go
  // Succeeds only because deleting `second` released the bitmap, without any SelectObject to
  // restore the old one.
  EXPECT_NE(SelectObject(first, a.handle), nullptr);
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_TRUE(DeleteObject(a.handle));
  // The first DeleteObject ended the handle, so a second one must fail.
  EXPECT_FALSE(DeleteObject(a.handle));
}

TEST_F(PlatformGdi, StaleAndForeignHandlesFail) {
  KV_NEEDS_DEVICE();
  Dib a = makeDib(4, 4, 24);
  HDC dc = CreateCompatibleDC(nullptr);
  HDC live = CreateCompatibleDC(nullptr);
  Dib keep = makeDib(4, 4, 24);
  // `live` gets a real bitmap so that the blits below have one good side and can fail only through
  // the bad handle.
  HGDIOBJ stock = SelectObject(live, keep.handle);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(a.handle));
  // New objects reuse slots; the old handles must not reach them.
  HDC dc2 = CreateCompatibleDC(nullptr);
  Dib a2 = makeDib(4, 4, 24);
  EXPECT_NE(dc2, dc);
  EXPECT_NE(a2.handle, a.handle);
  // A deleted DC, a live handle of the wrong kind and two made-up numbers. Null is left out
  // because CreateCompatibleDC(nullptr) is a valid request and would make a DC.
  const HDC badDCs[] = {dc, reinterpret_cast<HDC>(a2.handle), reinterpret_cast<HDC>(uintptr_t{0x12345}),
                        reinterpret_cast<HDC>(~uintptr_t{0})};
  for (HDC bad : badDCs) {
    SCOPED_TRACE(::testing::Message() << "DC " << static_cast<void*>(bad));
    EXPECT_EQ(SelectObject(bad, a2.handle), nullptr);
    EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(bad, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetBkColor(bad), CLR_INVALID);
    EXPECT_EQ(SetBkColor(bad, 0), CLR_INVALID);
    EXPECT_EQ(GetTextColor(bad), CLR_INVALID);
    EXPECT_EQ(SetTextColor(bad, 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, live, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(live, 0, 0, 1, 1, bad, 0, 0, SRCCOPY));
    EXPECT_FALSE(DeleteDC(bad));
    EXPECT_EQ(CreateCompatibleDC(bad), nullptr);
  }
  const HGDIOBJ badObjects[] = {a.handle, reinterpret_cast<HGDIOBJ>(live), reinterpret_cast<HGDIOBJ>(uintptr_t{5}),
                                nullptr};
  for (HGDIOBJ bad : badObjects) {
    SCOPED_TRACE(::testing::Message() << "object " << static_cast<void*>(bad));
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(bad, sizeof bm, &bm), 0);
    EXPECT_EQ(SelectObject(dc2, bad), nullptr);
    EXPECT_FALSE(DeleteObject(bad));
  }
  // Two DCs, `live` and `dc2`, and two bitmaps, `keep` and `a2`: none of the refused calls freed
  // or made anything.
  EXPECT_EQ(kvLiveDCs(), 2);
  EXPECT_EQ(kvLiveGdiObjects(), 2);
  SelectObject(live, stock);
  EXPECT_TRUE(DeleteDC(live));
  EXPECT_TRUE(DeleteDC(dc2));
  EXPECT_TRUE(DeleteObject(keep.handle));
  EXPECT_TRUE(DeleteObject(a2.handle));
}

// A 16-bit pixel is stored low byte first with 5 bits a channel: 0x08, 0x7E is 0x7E08, so red 31,
// green 16, blue 8. A level v widens to 8 * v + v / 4 with the fraction dropped, giving 255, 132,
// 66. Index 240 lies past the 216 cube colours and reads black, and the fourth byte of a 32-bit
// pixel is ignored.
TEST_F(PlatformGdi, GetPixelAnswersColoursInsideAndInvalidOutside) {
  KV_STAND_IN_ONLY("answers 0 from SetPixel outside the bitmap");
  struct Case {
    int depth;
    std::vector<uint8_t> raw;  // pixel 0 as stored
    COLORREF expected;
  } cases[] = {
      {8, {193}, RGB(255, 102, 51)},
      {8, {215}, RGB(255, 255, 255)},
      {8, {240}, RGB(0, 0, 0)},
      {16, {0x08, 0x7E}, RGB(255, 132, 66)},
      {16, {0x08, 0xFE}, RGB(255, 132, 66)},  // bit 15 means nothing
      {16, {0x21, 0x04}, RGB(8, 8, 8)},
      {24, {0x56, 0x34, 0x12}, RGB(0x12, 0x34, 0x56)},
      {32, {0x56, 0x34, 0x12, 0xAB}, RGB(0x12, 0x34, 0x56)},
      {1, {0x80}, RGB(255, 255, 255)},
      {1, {0x7F}, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " first byte " << int(c.raw[0]));
    Dib d = makeDib(3, 2, c.depth);
    ASSERT_NE(d.handle, nullptr);
    memcpy(d.bits, c.raw.data(), c.raw.size());
    {
      Selected s(d.handle);
      EXPECT_EQ(GetPixel(s.dc(), 0, 0), c.expected);
      // One step past each edge of the 3 by 2 bitmap, then extreme coordinates that would overflow
      // a careless offset calculation.
      for (POINT p : {POINT{-1, 0}, POINT{3, 0}, POINT{0, -1}, POINT{0, 2}, POINT{INT32_MIN, INT32_MAX}}) {
        EXPECT_EQ(GetPixel(s.dc(), p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
        EXPECT_EQ(SetPixel(s.dc(), p.x, p.y, 0), CLR_INVALID) << p.x << "," << p.y;
      }
    }
    EXPECT_TRUE(DeleteObject(d.handle));
  }
}

// The answer is the colour as stored, not as asked for. At 16 bits, green 128 becomes level 16 and
// reads back as 132. At 8 bits, RGB(250, 100, 60) goes to cube entry 193, RGB(255, 102, 51).
TEST_F(PlatformGdi, SetPixelStoresTheNearestPixelAndAnswersItsColour) {
  struct Case {
    int depth;
    COLORREF color;
    std::vector<uint8_t> stored;
    COLORREF answered;
  } cases[] = {
      {8, RGB(255, 255, 255), {215}, RGB(255, 255, 255)},       {8, RGB(250, 100, 60), {193}, RGB(255, 102, 51)},
      {16, RGB(255, 128, 64), {0x08, 0x7E}, RGB(255, 132, 66)}, {24, RGB(1, 2, 3), {3, 2, 1}, RGB(1, 2, 3)},
      {32, RGB(1, 2, 3), {3, 2, 1, 0}, RGB(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " colour " << std::hex << c.color);
    Dib d = makeDib(2, 1, c.depth);
    // The filler makes a skipped byte visible: the fourth byte of a 32-bit pixel must be written
    // as 0, not left at 0xEE. Four bytes fit even the smallest row used here.
    memset(d.bits, 0xEE, 4);
    {
      Selected s(d.handle);
      EXPECT_EQ(SetPixel(s.dc(), 0, 0, c.color), c.answered);
      EXPECT_EQ(memcmp(d.bits, c.stored.data(), c.stored.size()), 0);
      EXPECT_EQ(GetPixel(s.dc(), 0, 0), c.answered);
    }
    EXPECT_TRUE(DeleteObject(d.handle));
  }
}

// DCs and bitmaps are counted apart, and DIB sections and plain bitmaps share one count.
TEST_F(PlatformGdi, TheCensusCountsWhatTheProgramMade) {
  KV_NEEDS_DEVICE();
  Dib a = makeDib(2, 2, 16);
  HBITMAP m = CreateBitmap(3, 3, 1, 1, nullptr);
  EXPECT_EQ(kvLiveGdiObjects(), 2);
  HDC d1 = CreateCompatibleDC(nullptr);
  HDC d2 = CreateCompatibleDC(nullptr);
  EXPECT_EQ(kvLiveDCs(), 2);
  EXPECT_TRUE(DeleteDC(d1));
  EXPECT_EQ(kvLiveDCs(), 1);
  EXPECT_TRUE(DeleteObject(m));
  EXPECT_EQ(kvLiveGdiObjects(), 1);
  EXPECT_TRUE(DeleteDC(d2));
  EXPECT_TRUE(DeleteObject(a.handle));
}

TEST_F(PlatformGdi, InjectedFaultsFailTheNextCreations) {
  KV_NEEDS_DEVICE();
  kvResetGdiCounters();
  kvFailDCCreations(2);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(dc, nullptr);
  // Failed attempts count as creations too, so two refusals and one success make 3, while the live
  // count is 1.
  EXPECT_EQ(kvDCCreations(), 3u);
  EXPECT_EQ(kvLiveDCs(), 1);
  EXPECT_TRUE(DeleteDC(dc));

  // One allowance covers both kinds of bitmap: the DIB section uses up the first failure and
  // CreateBitmap the second, so the next CreateBitmap works.
  kvFailBitmapCreations(2);
  Info info = dibInfo(4, 4, 24);
  void* bits = &info;
  EXPECT_EQ(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 1, nullptr), nullptr);
  HBITMAP m = CreateBitmap(4, 4, 1, 1, nullptr);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(kvLiveGdiObjects(), 1);
  EXPECT_TRUE(DeleteObject(m));
  kvResetGdiCounters();
  EXPECT_EQ(kvDCCreations(), 0u);
}

TEST_F(PlatformGdi, BlitCountCountsEveryCall) {
  KV_NEEDS_DEVICE();
  Dib a = makeDib(2, 2, 8);
  // Must come before the Selected below, whose DC is the single creation expected afterwards.
  kvResetGdiCounters();
  {
    Selected s(a.handle);
    EXPECT_TRUE(BitBlt(s.dc(), 0, 0, 1, 1, s.dc(), 1, 1, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.dc(), 0, 0, 1, 1, s.dc(), 1, 1, 0x00AA0029));  // a raster operation we do not do
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, s.dc(), 1, 1, SRCCOPY));
  }
  // The refused raster operation and the null destination are counted along with the blit that
  // worked.
  EXPECT_EQ(kvBlitCount(), 3u);
  EXPECT_EQ(kvDCCreations(), 1u);
  kvResetGdiCounters();
  EXPECT_EQ(kvBlitCount(), 0u);
  EXPECT_TRUE(DeleteObject(a.handle));
}

// A blit is logged when the watched bitmap is its destination, which holds for two of the four
// below. The log keeps the rectangle as requested: x -5 and width 100 stay so, although the bitmap
// is 8 pixels wide.
TEST_F(PlatformGdi, WatchedBitmapLogsTheRectanglesAskedFor) {
  KV_NEEDS_DEVICE();
  Dib screen = makeDib(8, 8, 32);
  Dib other = makeDib(8, 8, 32);
  Dib sprite = makeDib(4, 4, 32);
  kvWatchBitmap(screen.handle);
  {
    Selected s(screen.handle);
    Selected o(other.handle);
    Selected p(sprite.handle);
    EXPECT_TRUE(BitBlt(s.dc(), -5, 2, 100, 3, p.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(o.dc(), 1, 1, 2, 2, p.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(s.dc(), 50, 50, 2, 2, p.dc(), 0, 0, SRCAND));  // clipped away, still asked for
    EXPECT_TRUE(BitBlt(o.dc(), 0, 0, 2, 2, s.dc(), 0, 0, SRCCOPY));   // the watched bitmap as source
  }
  ASSERT_EQ(kvWatchedBlitCount(), 2);
  const KvBlitRecord first = kvWatchedBlit(0);
  EXPECT_EQ(first.x, -5);
  EXPECT_EQ(first.y, 2);
  EXPECT_EQ(first.width, 100);
  EXPECT_EQ(first.height, 3);
  EXPECT_EQ(first.rop, SRCCOPY);
  const KvBlitRecord second = kvWatchedBlit(1);
  EXPECT_EQ(second.x, 50);
  EXPECT_EQ(second.rop, SRCAND);
  // There are two records, so 2 and -1 are out of range. They answer a record of zero width, and
  // callers need not check the index first.
  EXPECT_EQ(kvWatchedBlit(2).width, 0);
  EXPECT_EQ(kvWatchedBlit(-1).width, 0);
  kvClearWatchedBlits();
  EXPECT_EQ(kvWatchedBlitCount(), 0);
  // Watching null turns the log off, so the next blit to the same bitmap leaves the count at 0.
  kvWatchBitmap(nullptr);
  {
    Selected s(screen.handle);
    Selected p(sprite.handle);
    EXPECT_TRUE(BitBlt(s.dc(), 0, 0, 1, 1, p.dc(), 0, 0, SRCCOPY));
  }
  EXPECT_EQ(kvWatchedBlitCount(), 0);
  for (HBITMAP b : {screen.handle, other.handle, sprite.handle}) EXPECT_TRUE(DeleteObject(b));
}

// Looks at the return value alone, with no drawing done beforehand.
TEST_F(PlatformGdi, GdiFlushSucceeds) { EXPECT_TRUE(GdiFlush()); }

}  // namespace
