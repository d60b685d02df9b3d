// Windows and the controls on them: framebuffer, lifecycle callbacks,
// bounds and visibility services, graphics of the window, redraw, messages,
// checksums and PNG of the framebuffer.

#include <stdio.h>

#include <algorithm>

#include "support/fake_plugin.h"
#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

namespace fake = kvtest::fake;

using Calls = std::vector<std::string>;

// Runs a host runtime against the fake plugin, whose entry the runtime loads. Tests act on windows
// and "Gadget" controls from the host side through rt(), reach the plugin side through services
// looked up by name, and then compare lock counts, the fake's call log and the framebuffer.
class Windows : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }

  // The cast checks nothing: F has to be the function type that belongs to the name, or the call
  // goes through a wrong signature.
  template <class F>
  F service(const char* name) {
    return reinterpret_cast<F>(fake::service(name));
  }

  HostObject gadget(HostObject w, int32_t left = 0, int32_t top = 0, int32_t width = 10, int32_t height = 10) {
    return hold(rt().addControl(w, "Gadget", left, top, width, height));
  }
};

TEST_F(Windows, ANewWindowIsBlackWithAFramebufferAndAHandle) {
  KV_NEEDS_DEVICE();
  // Taken before the window exists, so the checks below measure only what the window adds: one GDI
  // object for its framebuffer and one DC.
  const int gdi = kvLiveGdiObjects(), dcs = kvLiveDCs();
  HostObject w = window(5, 3);
  EXPECT_EQ(rt().className(w), "Window");
  EXPECT_EQ(rt().lockCount(w), 1);
  EXPECT_EQ(rt().windowWidth(w), 5);
  EXPECT_EQ(rt().windowHeight(w), 3);
  EXPECT_NE(rt().windowBitmap(w), nullptr);
  EXPECT_TRUE(IsWindow(rt().windowHandle(w)));
  EXPECT_EQ(kvLiveGdiObjects(), gdi + 1);
  EXPECT_EQ(kvLiveDCs(), dcs + 1);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(rt().windowBitmap(w), sizeof(ds), &ds), int(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  // In a DIB header a negative height means that the first row in memory is the top one.
  EXPECT_LT(ds.dsBmih.biHeight, 0) << "rows run top-down";
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(rt().windowPixel(w, x, y), 0u);
}

TEST_F(Windows, AControlIsConstructedOpenedAndClosedExactlyOnce) {
  HostObject w = window(32, 32);
  // The callback runs after construction and before the open call, which is the place to attach
  // handlers that opening may already need. The control comes from addControl directly because the
  // test gives up the caller's lock itself.
  HostObject c = rt().addControl(w, "Gadget", 0, 0, 10, 10, [&](HostObject control) {
    fake::log().calls.push_back("before open");
    EXPECT_EQ(fake::gadget(control)->constructs, 1);
  });
  EXPECT_EQ(fake::log().calls, (Calls{"construct Gadget", "before open", "open"}));
  EXPECT_EQ(rt().lockCount(c), 2) << "the window's and the caller's";
  // Closing the window closes its control and drops the window's lock, so the count goes from 2 to
  // 1. The caller's lock keeps the gadget readable afterwards.
  rt().closeWindow(w);
  EXPECT_EQ(fake::gadget(c)->closes, 1);
  EXPECT_EQ(rt().lockCount(c), 1);
  // The control has already left its window, so neither removing it nor closing the window again
  // may call close or take another lock away.
  rt().removeControl(c);
  rt().closeWindow(w);
  EXPECT_EQ(fake::gadget(c)->closes, 1) << "closed once";
  rt().unlock(c);
  EXPECT_EQ(fake::log().calls, (Calls{"construct Gadget", "before open", "open", "close"}));
}

class DesignerWindows : public Windows {
 protected:
  void configure(host::Settings& s) override { s.runtime = false; }
};

// With the runtime setting off the open callback is skipped, yet removal still calls close, so a
// control's close cannot assume that open came first.
TEST_F(DesignerWindows, ControlsAreNotOpenedButAreClosed) {
  HostObject w = window(32, 32);
  HostObject c = gadget(w);
  EXPECT_EQ(fake::gadget(c)->opens, 0);
  rt().removeControl(c);
  EXPECT_EQ(fake::gadget(c)->closes, 1);
  EXPECT_EQ(rt().lockCount(c), 1);
}

TEST_F(Windows, AControlClosedFromInsideItsOwnHandlerOrCloseStaysSafe) {
  HostObject w = window(32, 32);
  HostObject c = rt().addControl(w, "Gadget", 0, 0, 10, 10, [&](HostObject opening) {
    // The handler removes its own control twice while the runtime is still inside the call to it;
    // the second removal must find nothing left to do.
    rt().onNextFrame(opening, [&](HostObject control) {
      rt().removeControl(control);
      rt().removeControl(control);
    });
  });
  rt().unlock(c);  // only the window holds it now
  // As the plugin does while it runs: it holds a lock of its own.
  auto lock = service<KOVALockObjectFn>("KOVALockObject");
  auto unlock = service<KOVAUnlockObjectFn>("KOVAUnlockObject");
  // Without this lock the removal inside the handler would drop the last one, the window's, and
  // the control would be gone before the raise returns.
  lock(c);
  EXPECT_TRUE(fake::raiseNextFrame(c));
  EXPECT_TRUE(rt().isLive(c)) << "the plugin's lock keeps it";
  EXPECT_EQ(fake::gadget(c)->closes, 1);
  unlock(c);
  EXPECT_FALSE(rt().isLive(c));
  // A close that removes the control itself.
  HostObject d = gadget(w);
  // A copy of the gadget's callbacks with only close replaced. The lambda has to be a plain
  // function pointer and can capture nothing, so it finds the runtime through Runtime::current().
  static CallbackTable table = *fake::gadgetRecord.callbacks;
  table.closeCallback = [](HostObject control) {
    ++fake::gadget(control)->closes;
    host::Runtime::current().removeControl(control);
  };
  // The record is shared by the gadgets, so the saved table goes back right after the close;
  // otherwise later tests would run this self-removing callback.
  CallbackTable* saved = fake::gadgetRecord.callbacks;
  fake::gadgetRecord.callbacks = &table;
  rt().closeWindow(w);
  fake::gadgetRecord.callbacks = saved;
  EXPECT_EQ(fake::gadget(d)->closes, 1);
  // Only the caller's lock is left: the nested removal and the window's own closing together
  // dropped the window's lock once.
  EXPECT_EQ(rt().lockCount(d), 1);
}

TEST_F(Windows, BoundsAndVisibilityAsThePluginReadsAndMovesThem) {
  HostObject w = window(300, 200);
  HostObject c = gadget(w, 20, 10, 200, 100);
  auto bounds = service<GetControlBoundsFn>("GetControlBounds");
  auto pos = service<ctlPosSetterFn>("ctlPosSetter");
  ControlBounds b{};
  bounds(c, &b);
  EXPECT_EQ(b.top, 10);
  EXPECT_EQ(b.left, 20);
  EXPECT_EQ(b.bottom, 110);
  EXPECT_EQ(b.right, 220);
  // The moves build on one another. Selectors 0 and 1 set left and top and keep the size; 2 and 3
  // set width and height and keep the corner, so width 64 at left -5 gives right 59. Values wrap
  // to 16 bits: 40000 becomes 40000 - 65536 = -25536, and right is that plus 64, -25472.
  struct Move {
    int32_t selector, value;
    ControlBounds expected;  // top, left, bottom, right
  } moves[] = {
      {0, -5, {10, -5, 110, 195}}, {1, 30, {30, -5, 130, 195}},          {2, 64, {30, -5, 130, 59}},
      {3, 1, {30, -5, 31, 59}},    {0, 40000, {30, -25536, 31, -25472}},
  };
  for (const Move& m : moves) {
    pos(c, m.selector, m.value);
    bounds(c, &b);
    EXPECT_EQ(b.top, m.expected.top) << "selector " << m.selector;
    EXPECT_EQ(b.left, m.expected.left) << "selector " << m.selector;
    EXPECT_EQ(b.bottom, m.expected.bottom) << "selector " << m.selector;
    EXPECT_EQ(b.right, m.expected.right) << "selector " << m.selector;
  }
  rt().setBounds(c, 1, 2, 3, 4);
  bounds(c, &b);
  // The arguments are left, top, width and height, so right is 1 + 3 = 4 and bottom is 2 + 4 = 6.
  EXPECT_EQ(b.left + b.top + b.right + b.bottom, 1 + 2 + 4 + 6);
  auto visible = service<GetControlVisibleFn>("GetControlVisible");
  auto tabVisible = service<GetTabPanelVisibleFn>("GetTabPanelVisible");
  EXPECT_EQ(visible(c), 1);
  EXPECT_EQ(tabVisible(c), 1);
  rt().setVisible(c, false);
  rt().setTabPanelVisible(c, false);
  EXPECT_EQ(visible(c), 0);
  EXPECT_EQ(tabVisible(c), 0);
  pos(c, 4, 0);
  EXPECT_EQ(rt().hostErrors().size(), 1u) << "an unknown selector";
  rt().clearHostErrors();
}

TEST_F(Windows, ControlGraphicsDrawOnTheWindowAndRedrawLendsThem) {
  HostObject w = window(8, 4);
  HostObject c = gadget(w, 2, 1, 3, 2);
  HostObject g = service<KOVAGetControlGraphicsFn>("KOVAGetControlGraphics")(c);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rt().className(g), "Graphics");
  EXPECT_EQ(rt().lockCount(g), 1);
  EXPECT_EQ(rt().lockCount(w), 2) << "the graphics holds its window";
  HDC dc = service<KOVAGraphicsDCFn>("KOVAGraphicsDC")(g);
  rt().setForeColor(g, 0x00FF00);
  // Pixel (7, 3) lies outside the control, which covers columns 2 to 4 and rows 1 to 2. A
  // control's graphics thus uses window coordinates and is not clipped to the control.
  rt().fillRect(g, 7, 3, 1, 1);
  EXPECT_EQ(GetPixel(dc, 7, 3), RGB(0, 255, 0));
  service<KOVAUnlockObjectFn>("KOVAUnlockObject")(g);
  EXPECT_EQ(rt().lockCount(w), 1);
  // The gadget paints its bounds in the colour of its Value.
  rt().set(c, "Value", 0xFF0000);
  rt().redraw(c);
  EXPECT_EQ(fake::gadget(c)->redraws, 1);
  EXPECT_FALSE(rt().isLive(fake::log().lastRedrawGraphics)) << "the graphics lent to redraw is gone";
  // The framebuffer as characters: r red, b blue, g green, k black.
  auto painted = [&] {
    std::string out;
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        const host::Color c = rt().windowPixel(w, x, y);
        out += c == 0xFF0000 ? 'r' : c == 0x0000FF ? 'b' : c == 0x00FF00 ? 'g' : c == 0 ? 'k' : '?';
      }
      out += '|';
    }
    return out;
  };
  EXPECT_EQ(painted(), "kkkkkkkk|kkrrrkkk|kkrrrkkk|kkkkkkkg|");
  // A control partly outside the window paints only what lies inside both.
  HostObject edge = gadget(w, -1, 2, 3, 5);
  rt().set(edge, "Value", 0x0000FF);
  rt().redraw(edge);
  EXPECT_EQ(painted(), "kkkkkkkk|kkrrrkkk|bbrrrkkk|bbkkkkkg|");
}

TEST_F(Windows, PostedActionsRunWhenTheirMessageIsDispatched) {
  HostObject w = window(4, 4);
  std::vector<int> ran;
  rt().postAction(w, [&] { ran.push_back(1); });
  rt().postAction(w, [&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  // As the plugin's loop does: one message at a time.
  MSG msg;
  // Takes one message off the queue, so exactly one action may run; the second waits for the pump.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, rt().windowHandle(w));
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  EXPECT_EQ(ran, std::vector<int>{1});
  rt().pumpMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // An action may post another; the pump runs it too.
  rt().postAction(w, [&] { rt().postAction(w, [&] { ran.push_back(3); }); });
  rt().pumpMessages();
  EXPECT_EQ(ran.back(), 3);
}

TEST_F(Windows, ActionsOfAClosedWindowNeverRunAndAThrowingOneIsAHostError) {
  HostObject w = rt().newWindow(4, 4);
  bool ran = false;
  rt().postAction(w, [&] { ran = true; });
  // Drops the window's only lock while the message of its action is still queued; the pump must
  // then not reach the action.
  rt().unlock(w);
  rt().pumpMessages();
  EXPECT_FALSE(ran);
  HostObject v = window(4, 4);
  // An int is no std::exception, so the runtime has to catch anything thrown and report it with a
  // fixed text.
  rt().postAction(v, [] { throw 7; });
  rt().pumpMessages();
  EXPECT_EQ(rt().hostErrors(), std::vector<std::string>{"a posted action threw"});
  rt().clearHostErrors();
}

TEST_F(Windows, ChecksumIsTheCrcOfTheRgbBytesRowByRow) {
  HostObject w = window(2, 2);
  HostObject g = hold(rt().graphicsOf(w));
  const host::Color colors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // Fills row by row: red and green on top, blue and white below. Column 1 alone is therefore
  // green, then white, the bytes 00 FF 00 FF FF FF.
  for (int i = 0; i < 4; ++i) rt().setPixel(g, i % 2, i / 2, colors[i]);
  EXPECT_EQ(rt().windowChecksum(w), 0xB53C910Fu);
  EXPECT_EQ(rt().windowChecksum(w, 1, 0, 1, 2), 0x7B18403Du);
  EXPECT_EQ(rt().windowChecksum(w, 1, 0, 5, 9), 0x7B18403Du) << "clipped to the framebuffer";
  EXPECT_EQ(rt().windowChecksum(w, 2, 0, 1, 1), 0u) << "nothing inside";
  HostObject black = window(3, 1);
  // Nine zero bytes still give a nonzero CRC, so a black area differs from an empty one, which
  // gives 0.
  EXPECT_EQ(rt().windowChecksum(black), 0xE60914AEu);
}

TEST_F(Windows, SavedFramebufferReadsBackAsTheSamePixels) {
  KV_NEEDS_PNG_READER();
  HostObject w = window(3, 2);
  HostObject g = hold(rt().graphicsOf(w));
  // Two colours with unequal channels in opposite corners, so swapped channels or flipped rows
  // would show up in the comparison.
  rt().setPixel(g, 0, 0, 0x123456);
  rt().setPixel(g, 2, 1, 0xFEDCBA);
  const std::string path = ::testing::TempDir() + "kv_host_window.png";
  ASSERT_TRUE(rt().saveWindowPng(w, path));
  HostObject p = hold(rt().loadPicture(path));
  ASSERT_NE(p, nullptr);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(rt().picturePixel(p, x, y), rt().windowPixel(w, x, y));
  remove(path.c_str());
}

// Uses no fixture, because the runtime has to be destroyed in the middle of the test, at the end
// of the inner block, with its objects still locked.
TEST(RuntimeEnd, ClosesEveryControlAndFreesEveryBitmapAndWindow) {
  KV_NEEDS_DEVICE();
  const int gdi = kvLiveGdiObjects(), dcs = kvLiveDCs();
  HWND hwnd = nullptr;
  {
    host::Runtime rt;
    rt.loadEntry(fake::entry);
    HostObject w = rt.newWindow(16, 16);
    hwnd = rt.windowHandle(w);
    rt.addControl(w, "Gadget", 0, 0, 4, 4);
    rt.newObject("Gadget");
    rt.graphicsOf(rt.newPicture(8, 8, 8));
    rt.postAction(w, [] { ADD_FAILURE() << "an action ran after its runtime went"; });
    // One bitmap for the window and one for the picture. The five live objects are the window, its
    // control, the loose gadget, the picture and the picture's graphics.
    EXPECT_EQ(kvLiveGdiObjects(), gdi + 2);
    EXPECT_EQ(rt.liveObjects(), 5u);
  }
  // Both gadgets are closed, including the one that was never on a window.
  EXPECT_EQ(std::count(fake::log().calls.begin(), fake::log().calls.end(), "close"), 2);
  EXPECT_EQ(kvLiveGdiObjects(), gdi);
  EXPECT_EQ(kvLiveDCs(), dcs);
  EXPECT_FALSE(IsWindow(hwnd));
  // Empties the thread's queue, so that a message left behind by the runtime would be dispatched
  // here and its action would report the failure.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

using WindowsDeathTest = Windows;

// EXPECT_DEATH runs its statement in a child process, so the window and the loose gadget remain
// usable here after each expected stop.
TEST_F(WindowsDeathTest, MisplacedControlsStop) {
  HostObject w = window(4, 4);
  EXPECT_DEATH(rt().addControl(w, "Widget", 0, 0, 1, 1), "no control class");
  HostObject loose = hold(rt().newObject("Gadget"));
  EXPECT_DEATH(rt().redraw(loose), "on no window");
  EXPECT_DEATH(rt().closeWindow(loose), "not a window");
}

}  // namespace
