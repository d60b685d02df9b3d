// Object blocks and their locks: made with one lock, released at zero,
// every later use of a released object stopped with a message that names it.

#include "support/fake_plugin.h"
#include "support/fixture.h"

namespace {

namespace fake = kvtest::fake;

// Follows objects from creation to release, through the runtime's own calls and through the
// services a plugin uses, which act on the same lock count. An object starts with one lock and is
// released when the count reaches zero; its name stays known afterwards, so that later misuse can
// be reported. Null or an object of the wrong kind given to the tested getters is recorded as a
// host error, while use of a released or unknown object stops the program.
class Objects : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }

  // The cast is unchecked: F must be the function type that belongs to the named service.
  template <class F>
  F service(const char* name) {
    return reinterpret_cast<F>(fake::service(name));
  }
};

TEST_F(Objects, LocksAreCountedAndTheObjectGoesAtZero) {
  const size_t before = rt().liveObjects();
  HostObject w = rt().newObject("Widget");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rt().lockCount(w), 1);
  EXPECT_EQ(rt().className(w), "Widget");
  EXPECT_EQ(rt().liveObjects(), before + 1);
  EXPECT_EQ(rt().liveObjects("Widget"), 1u);
  auto lock = service<KOVALockObjectFn>("KOVALockObject");
  auto unlock = service<KOVAUnlockObjectFn>("KOVAUnlockObject");
  lock(w);
  rt().lock(w);
  // One lock from creation, one from the service and one from the runtime. The three unlocks below
  // are mixed in the same way, and only the last releases the object.
  EXPECT_EQ(rt().lockCount(w), 3);
  unlock(w);
  rt().unlock(w);
  EXPECT_TRUE(rt().isLive(w));
  unlock(w);
  EXPECT_FALSE(rt().isLive(w));
  EXPECT_EQ(rt().lockCount(w), 0);
  EXPECT_EQ(rt().className(w), "Widget") << "a released object is still named";
  EXPECT_EQ(rt().liveObjects(), before);
  EXPECT_EQ(rt().liveObjects("Widget"), 0u);
  // Only calls made through the services are counted, so the runtime's own lock and unlock do not
  // appear: one lock, two unlocks.
  EXPECT_EQ(rt().serviceCalls("KOVALockObject"), 1);
  EXPECT_EQ(rt().serviceCalls("KOVAUnlockObject"), 2);
}

TEST_F(Objects, NullIsAcceptedByLockAndUnlock) {
  service<KOVALockObjectFn>("KOVALockObject")(nullptr);
  service<KOVAUnlockObjectFn>("KOVAUnlockObject")(nullptr);
  EXPECT_EQ(rt().liveObjects(), 0u);
}

TEST_F(Objects, NewInstanceMakesRegisteredAndHostClassesOnly) {
  auto make = service<PluginNewInstanceFn>("PluginNewInstance");
  HostObject w = hold(make("Widget"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rt().lockCount(w), 1);
  EXPECT_EQ(fake::widget(w)->constructed, 1);
  EXPECT_EQ(make("Sprite"), nullptr);
  EXPECT_EQ(make("widget"), nullptr) << "class names are exact";
  EXPECT_EQ(rt().newObject("NoSuchClass"), nullptr);
  HostObject g = hold(make("Gadget"));
  EXPECT_EQ(fake::gadget(g)->constructs, 1);
  EXPECT_EQ(fake::gadget(g)->opens, 0) << "a control on no window is not opened";
  HostObject p = hold(rt().newObject("Picture"));
  EXPECT_EQ(rt().className(p), "Picture");
  EXPECT_EQ(rt().pictureWidth(p), 0);
  HostObject gr = hold(rt().newObject("Graphics"));
  EXPECT_EQ(rt().className(gr), "Graphics");
  EXPECT_EQ(rt().graphicsDC(gr), nullptr) << "a graphics made on nothing draws nowhere";
  // Widget, Sprite, widget and Gadget: refused names count too, and objects made with newObject do
  // not.
  EXPECT_EQ(rt().serviceCalls("PluginNewInstance"), 4);
}

TEST_F(Objects, AReleasedControlIsClosedOnceAndItsHandlersGo) {
  HostObject g = rt().newObject("Gadget");
  rt().onNextFrame(g, [](HostObject) {});
  rt().unlock(g);
  // There is no open entry between the two, as the control was never on a window.
  EXPECT_EQ(fake::log().calls, (std::vector<std::string>{"construct Gadget", "close"}));
  HostObject g2 = hold(rt().newObject("Gadget"));
  // Holds even if g2 is given the address that g had: a handler must not pass to a later object.
  EXPECT_FALSE(fake::raiseNextFrame(g2));
}

TEST_F(Objects, ServicesGivenNullOrTheWrongKindRecordAHostErrorAndAnswerNeutral) {
  HostObject w = hold(rt().newObject("Widget"));
  // Filled with nonzero values so that the service has to clear them; the OR of the four is 0 only
  // if each one is 0. The width of 5 below serves the same purpose.
  ControlBounds b{1, 2, 3, 4};
  service<GetControlBoundsFn>("GetControlBounds")(nullptr, &b);
  EXPECT_EQ(b.top | b.left | b.bottom | b.right, 0);
  EXPECT_EQ(service<GetControlVisibleFn>("GetControlVisible")(w), 0);
  EXPECT_EQ(service<KOVAGraphicsDCFn>("KOVAGraphicsDC")(w), nullptr);
  PictureDescription d{};
  d.width = 5;
  service<lockPictureDescriptionFn>("lockPictureDescription")(w, &d);
  EXPECT_EQ(d.width, 0);
  // One error for each of the four calls, in call order: the first was given null, the second the
  // Widget.
  ASSERT_EQ(rt().hostErrors().size(), 4u);
  EXPECT_NE(rt().hostErrors()[0].find("GetControlBounds"), std::string::npos) << rt().hostErrors()[0];
  EXPECT_NE(rt().hostErrors()[1].find("Widget"), std::string::npos) << rt().hostErrors()[1];
  rt().clearHostErrors();
}

using ObjectsDeathTest = Objects;

TEST_F(ObjectsDeathTest, UseOfAReleasedObjectStopsTheProgramNamingIt) {
  HostObject w = rt().newObject("Widget");
  HostObject g = rt().newObject("Gadget");
  // Both objects are released before the checks, and each check runs in a child process, so the
  // states of w and g stay the same for the whole list.
  rt().unlock(w);
  rt().unlock(g);
  auto lock = service<KOVALockObjectFn>("KOVALockObject");
  auto unlock = service<KOVAUnlockObjectFn>("KOVAUnlockObject");
  auto bounds = service<GetControlBoundsFn>("GetControlBounds");
  ControlBounds b{};
  EXPECT_DEATH(rt().lock(w), "host error: lock: lock on a released Widget object 0x");
  EXPECT_DEATH(lock(w), "lock on a released Widget object");
  EXPECT_DEATH(rt().unlock(w), "unlock below zero on a released Widget object");
  EXPECT_DEATH(unlock(w), "unlock below zero on a released Widget object");
  EXPECT_DEATH(bounds(g, &b), "GetControlBounds on a released Gadget object");
  EXPECT_DEATH(rt().get(w, "Count"), "get on a released Widget object");
  EXPECT_DEATH(rt().call(w, "Bump"), "call on a released Widget object");
  EXPECT_DEATH(fake::raiseNextFrame(g), "GetEventInstance on a released Gadget object");
}

TEST_F(ObjectsDeathTest, OneRuntimeAtATime) {
  // The fixture's runtime is already alive, so making another one is enough to stop the program.
  EXPECT_DEATH(host::Runtime second, "a second host::Runtime was made while one is alive");
}

TEST_F(ObjectsDeathTest, ObjectsTheHostNeverMadeAreRefused) {
  // Real, readable memory, so the refusal has to come from the host not knowing the object and not
  // from a failed access.
  alignas(16) char bytes[64] = {};
  HostObject stranger = reinterpret_cast<HostObject>(bytes);
  EXPECT_DEATH(service<KOVALockObjectFn>("KOVALockObject")(stranger), "never made");
  EXPECT_DEATH(service<KOVAUnlockObjectFn>("KOVAUnlockObject")(stranger), "never made");
  EXPECT_DEATH(rt().get(stranger, "Count"), "never made");
}

TEST_F(ObjectsDeathTest, UnlockInsideTheObjectsOwnReleaseStops) {
  // A close callback that drops a lock it never took.
  HostObject g = rt().newObject("Gadget");
  // Static because the close callback is a plain function pointer: only a lambda without captures
  // converts to one, so it cannot carry g itself.
  static HostObject victim;
  victim = g;
  // A copy, so that the plugin's real callback table is not altered.
  static CallbackTable table = *fake::gadgetRecord.callbacks;
  table.closeCallback = [](HostObject) { host::Runtime::current().unlock(victim); };
  CallbackTable* saved = fake::gadgetRecord.callbacks;
  fake::gadgetRecord.callbacks = &table;
  EXPECT_DEATH(rt().unlock(g), "unlock below zero on a Gadget object being released");
  // The stop happened in the child process, so here g is still alive with its one lock. The real
  // table must be back before the unlock below, or that release would stop the test itself.
  fake::gadgetRecord.callbacks = saved;
  rt().unlock(g);
}

}  // namespace
