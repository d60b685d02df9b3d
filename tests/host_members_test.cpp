// Properties by name and methods by declaration, as an application reaches
// a plugin's classes, and the two services through which the plugin reaches
// the host's own.

#include <string.h>

#include "support/fake_plugin.h"
#include "support/fixture.h"

namespace {

namespace fake = kvtest::fake;

// Object arguments travel in the same integer list as numbers, so a handle is turned into its
// integer value first; 0 in that place stands for nil.
intptr_t word(HostObject o) { return reinterpret_cast<intptr_t>(o); }

// Works against the fake plugin, whose WidgetData the tests can read directly. Each value set
// through the host can so be compared with the field itself, and the other way round.
class Members : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }
  void SetUp() override {
    Fixture::SetUp();
    w = hold(rt().newObject("Widget"));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null w.
    ASSERT_NE(w, nullptr);
  }
  HostObject w = nullptr;
};

TEST_F(Members, StandardAccessorsReadAndWriteTheFieldOfTheDeclaredType) {
  fake::WidgetData* d = fake::widget(w);
  rt().set(w, "Count", -77);
  EXPECT_EQ(d->count, -77);
  EXPECT_EQ(rt().get(w, "count"), -77) << "names are not case-sensitive";
  d->count = 123456;
  EXPECT_EQ(rt().get(w, "Count"), 123456) << "the host reads the field itself";
  // Boolean: one byte; any nonzero value is true and reads as 1.
  rt().set(w, "Flag", 5);
  EXPECT_EQ(d->flag, 1);
  d->flag = 7;
  EXPECT_EQ(rt().get(w, "Flag"), 1);
  rt().set(w, "Flag", 0);
  EXPECT_EQ(d->flag, 0);
  // The OR is zero only if all three padding bytes are.
  EXPECT_EQ(d->pad[0] | d->pad[1] | d->pad[2], 0) << "a Boolean writes one byte";
  // Picture: the reference is stored without a lock, as registered.
  HostObject p = hold(rt().newObject("Picture"));
  rt().setObject(w, "Image", p);
  EXPECT_EQ(d->image, p);
  EXPECT_EQ(rt().getObject(w, "Image"), p);
  // The one lock is the test's own from newObject; storing the reference added none.
  EXPECT_EQ(rt().lockCount(p), 1);
  rt().setObject(w, "Image", nullptr);
  EXPECT_EQ(d->image, nullptr);
}

TEST_F(Members, CustomAccessorsAreCalledWithTheirParam) {
  // The setter stores ten times the value in the slot its param names: 4 into Slot3 gives slots[3]
  // = 40. The getter returns the stored 40 without dividing, and slots[1] stays 0, so no neighbour
  // is hit.
  rt().set(w, "Slot3", 4);
  rt().set(w, "Slot0", -2);
  EXPECT_EQ(fake::widget(w)->slots[3], 40);
  EXPECT_EQ(fake::widget(w)->slots[0], -20);
  EXPECT_EQ(fake::widget(w)->slots[1], 0);
  EXPECT_EQ(rt().get(w, "Slot3"), 40);
  EXPECT_EQ(rt().get(w, "Slot0"), -20);
}

TEST_F(Members, MethodsAreCalledWithTheirDeclaredSignature) {
  fake::WidgetData* d = fake::widget(w);
  EXPECT_EQ(rt().call(w, "Bump"), 0);
  EXPECT_EQ(d->count, 1);
  // Bump left count at 1, so adding 41 answers 42. The two IsBig calls depend on this order: 41 is
  // below the 42 now counted, 42 is not.
  EXPECT_EQ(rt().call(w, "add", {41}), 42);
  EXPECT_EQ(rt().call(w, "IsBig", {41}), 1);
  EXPECT_EQ(rt().call(w, "IsBig", {42}), 0);
  rt().call(w, "SetFlag", {1});
  // The method writes the byte itself, so 7 stays 7; the standard accessor would have stored 1.
  EXPECT_EQ(d->flag, 7);
  rt().call(w, "SetFlag", {0});
  EXPECT_EQ(d->flag, 0);
  // Each argument is weighted by its position: 1*1 + 2*2 + 3*3 + 4*4 = 30. Swapped arguments would
  // change the sum, as would a lost sign in the next call: -1 + 4 = 3.
  EXPECT_EQ(rt().call(w, "Sum4", {1, 2, 3, 4}), 30) << "arguments in declaration order";
  EXPECT_EQ(rt().call(w, "Sum4", {-1, 0, 0, 1}), 3);
  HostObject p = hold(rt().newObject("Picture"));
  // The first and last arguments give 2*10 + 3 = 23; the object and the 1 after it add the other
  // 1100, which is gone when both are 0.
  EXPECT_EQ(rt().call(w, "Mix", {2, word(p), 1, 3}), 1123);
  EXPECT_EQ(rt().call(w, "Mix", {2, 0, 0, 3}), 23);
}

TEST_F(Members, ObjectArgumentsAreLentAndObjectResultsCarryTheirLock) {
  HostObject p = hold(rt().newObject("Picture"));
  rt().call(w, "Keep", {word(p)});
  EXPECT_EQ(rt().lockCount(p), 2) << "the callee locked what it keeps";
  rt().call(w, "Keep", {0});
  EXPECT_EQ(rt().lockCount(p), 1);
  HostObject spawned = hold(rt().callObject(w, "Spawn", {9}));
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(rt().className(spawned), "Widget");
  // The result arrives with one lock, and the test takes that one over instead of adding its own.
  EXPECT_EQ(rt().lockCount(spawned), 1);
  EXPECT_EQ(rt().get(spawned, "Count"), 9);
}

TEST_F(Members, LoadObjectMethodMatchesTheDeclarationThenTheName) {
  auto load = reinterpret_cast<KOVALoadObjectMethodFn>(fake::service("KOVALoadObjectMethod"));
  void* add = fake::widgetRecord.methods[1].function;
  EXPECT_EQ(load(w, "Add(n as Integer) as Integer"), add);
  // Parameter names do not count in the match: x finds the method declared with n.
  EXPECT_EQ(load(w, "Add(x as Integer) as Integer"), add);
  EXPECT_EQ(load(w, "ADD"), add);
  EXPECT_EQ(load(w, "Subtract(n as Integer)"), nullptr);
  EXPECT_EQ(load(w, nullptr), nullptr);
  // The host's own graphics answer FillRect by the exact text the surface asks for.
  HostObject g = hold(rt().newObject("Graphics"));
  void* fill = load(g, "FillRect( x as integer, y as integer, w as integer, h as integer)");
  EXPECT_NE(fill, nullptr);
  EXPECT_EQ(load(g, "FillRect"), fill);
  // Five requests on the Widget and two on the Graphics; those answered with null count too.
  EXPECT_EQ(rt().serviceCalls("KOVALoadObjectMethod"), 7);
}

TEST_F(Members, SetPropValueIntSetsIntegersAndAnswersFalseForTheRest) {
  auto setInt = reinterpret_cast<KOVASetPropValueIntFn>(fake::service("KOVASetPropValueInt"));
  EXPECT_TRUE(setInt(w, "Count", 9));
  EXPECT_EQ(fake::widget(w)->count, 9);
  EXPECT_TRUE(setInt(w, "Slot3", 2));
  // The value passes through the custom setter, hence 2 * 10.
  EXPECT_EQ(fake::widget(w)->slots[3], 20);
  EXPECT_TRUE(setInt(w, "Flag", 3));
  EXPECT_EQ(fake::widget(w)->flag, 1);
  EXPECT_FALSE(setInt(w, "Image", 0)) << "no integer makes a reference";
  EXPECT_FALSE(setInt(w, "ReadOnly", 0));
  EXPECT_FALSE(setInt(w, "NoSuchProperty", 0));
  HostObject g = hold(rt().newObject("Graphics"));
  EXPECT_TRUE(setInt(g, "ForeColor", 0x123456));
  EXPECT_EQ(rt().get(g, "ForeColor"), 0x123456);
  // The answer tells whether the property was set, not its value: setting 0 is still true.
  EXPECT_TRUE(setInt(g, "ForeColor", 0));
  EXPECT_EQ(rt().get(g, "ForeColor"), 0);
}

using MembersDeathTest = Members;

// The alias gives the suite a name ending in DeathTest, which GoogleTest runs before other suites.
// Each statement dies in a child process, so w is unchanged here for the next line.
TEST_F(MembersDeathTest, MisuseByTheApplicationStopsWithAMessage) {
  EXPECT_DEATH(rt().get(w, "NoSuchProperty"), "Widget has no property NoSuchProperty");
  EXPECT_DEATH(rt().set(w, "ReadOnly", 1), "property ReadOnly of Widget cannot be written");
  EXPECT_DEATH(rt().call(w, "NoSuchMethod"), "Widget has no method NoSuchMethod");
  EXPECT_DEATH(rt().call(w, "Add"), "takes 1 arguments, not 0");
  EXPECT_DEATH(rt().call(w, "Bump", {1}), "takes 0 arguments, not 1");
}

}  // namespace
