// Event handlers per control, reached by the plugin through
// "GetEventInstance" and the host's trampolines.

#include <stdexcept>

#include "support/fake_plugin.h"
#include "support/fixture.h"

namespace {

namespace fake = kvtest::fake;

// Raises the NextFrame, PaintTile and Collision events from the fake plugin's side and checks
// which handlers set through the runtime answer. SetUp makes two Gadget objects, a and b, so that
// a handler set on one can be shown not to run for the other. A raise answers true when the
// control has a handler for that event. Handlers write into locals captured by reference, which
// the tests compare after the raises.
class Events : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }
  void SetUp() override {
    Fixture::SetUp();
    a = hold(rt().newObject("Gadget"));
    b = hold(rt().newObject("Gadget"));
    ASSERT_TRUE(a && b);
  }
  HostObject a = nullptr, b = nullptr;
};

TEST_F(Events, OnlyAControlWithAHandlerGetsOneAndItReceivesTheArguments) {
  EXPECT_FALSE(fake::raiseNextFrame(a));
  std::vector<std::string> seen;
  rt().onNextFrame(a, [&](HostObject c) { seen.push_back(c == a ? "frame a" : "frame ?"); });
  rt().onPaintTile(a, [&](HostObject c, HostObject g, int32_t column, int32_t row) {
    // A wrong object adds " ?" to the text, so the single comparison of seen checks identities as
    // well as order. The raise passes b in the graphics position, hence g == b.
    seen.push_back("tile " + std::to_string(column) + "," + std::to_string(row) + (c == a && g == b ? "" : " ?"));
  });
  rt().onCollision(b, [&](HostObject c, HostObject s1, HostObject s2) {
    seen.push_back(std::string("collision") + (c == b && s1 == a && s2 == b ? "" : " ?"));
  });
  EXPECT_TRUE(fake::raiseNextFrame(a));
  EXPECT_FALSE(fake::raiseNextFrame(b)) << "handlers are per control";
  EXPECT_TRUE(fake::raisePaintTile(a, b, -3, 70000));
  EXPECT_FALSE(fake::raiseCollision(a, a, b));
  EXPECT_TRUE(fake::raiseCollision(b, a, b));
  EXPECT_EQ(seen, (std::vector<std::string>{"frame a", "tile -3,70000", "collision"}));
  // Both controls share the trampoline, which tells them apart by the control.
  auto get = reinterpret_cast<GetEventInstanceFn>(fake::service("GetEventInstance"));
  // b needs a handler of its own before the pointers are compared: up to here a NextFrame raise on
  // b finds none.
  rt().onNextFrame(b, [&](HostObject) { seen.push_back("frame b"); });
  const Word token = fake::gadgetRecord.events[1].eventToken;
  EXPECT_EQ(get(a, token), get(b, token));
  EXPECT_TRUE(fake::raiseNextFrame(b));
  EXPECT_EQ(seen.back(), "frame b");
  rt().onNextFrame(a, nullptr);
  EXPECT_FALSE(fake::raiseNextFrame(a));
}

// The closure being replaced or removed is the one running, so it must stay usable until it
// returns. The first raise counts first to 1 and installs the replacement, which runs only on the
// second raise: hence 1 and 1.
TEST_F(Events, AHandlerMayRemoveItselfOrReplaceItselfWhileItRuns) {
  int first = 0, second = 0;
  rt().onNextFrame(a, [&](HostObject c) {
    ++first;
    rt().onNextFrame(c, [&](HostObject) { ++second; });
  });
  EXPECT_TRUE(fake::raiseNextFrame(a));
  EXPECT_TRUE(fake::raiseNextFrame(a));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  rt().onCollision(a, [&](HostObject c, HostObject, HostObject) { rt().onCollision(c, nullptr); });
  EXPECT_TRUE(fake::raiseCollision(a, nullptr, nullptr));
  EXPECT_FALSE(fake::raiseCollision(a, nullptr, nullptr));
}

TEST_F(Events, AnExceptionStopsAtTheTrampolineAsAHostError) {
  rt().onNextFrame(a, [](HostObject) { throw std::runtime_error("boom"); });
  // Still true: the handler was found and called, and its failure shows only in the host errors.
  EXPECT_TRUE(fake::raiseNextFrame(a));
  ASSERT_EQ(rt().hostErrors().size(), 1u);
  EXPECT_EQ(rt().hostErrors()[0], "the NextFrame handler threw: boom");
  rt().clearHostErrors();
}

TEST_F(Events, AnUnknownTokenIsAHostError) {
  auto get = reinterpret_cast<GetEventInstanceFn>(fake::service("GetEventInstance"));
  rt().onNextFrame(a, [](HostObject) {});
  // a has a NextFrame handler here, so the null answer comes from the token and not from a missing
  // handler.
  EXPECT_EQ(get(a, 0), nullptr);
  EXPECT_EQ(rt().hostErrors().size(), 1u);
  rt().clearHostErrors();
}

}  // namespace
