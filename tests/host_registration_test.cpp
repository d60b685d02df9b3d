// The host's side of loading: the resolver, the records it keeps, the header
// size it writes into them, event tokens, withheld services, and the module
// loaded from disk.

#include <string.h>

#include <set>
#include <span>

#include "support/fake_plugin.h"
#include "support/fixture.h"
#include "support/service_names.h"

namespace {

namespace fake = kvtest::fake;

// Loads the fake plugin, whose records and fetched services stay reachable from the test, so both
// sides of the registration can be compared.
class FakePlugin : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return fake::entry; }
};

TEST_F(FakePlugin, RecordsAreKeptInRegistrationOrderWithDataOffsetAndEventTokens) {
  ASSERT_EQ(rt().registrations().size(), 2u);
  EXPECT_EQ(rt().registrations()[0].kind, "class");
  EXPECT_EQ(rt().registrations()[0].name, "Widget");
  EXPECT_EQ(rt().registrations()[1].kind, "control");
  EXPECT_EQ(rt().registrations()[1].name, "Gadget");
  EXPECT_EQ(rt().announcedVersions(), std::vector<int32_t>{9});
  // The host keeps the plugin's own record and not a copy; that is how the data offset and the
  // event tokens it writes become visible to the plugin.
  EXPECT_EQ(rt().classRecord("Widget"), &fake::widgetRecord);
  EXPECT_EQ(rt().controlRecord("Gadget"), &fake::gadgetRecord);
  // Classes and controls are looked up separately, so a name registered as one is not found as the
  // other.
  EXPECT_EQ(rt().classRecord("Gadget"), nullptr);
  EXPECT_EQ(rt().controlRecord("Widget"), nullptr);
  EXPECT_EQ(rt().classRecord("Sprite"), nullptr);
  EXPECT_EQ(fake::widgetRecord.dataOffset, 16u);
  EXPECT_EQ(fake::gadgetRecord.dataOffset, 16u);
  // A set drops duplicates, so its size equals the three events only if all tokens differ.
  std::set<Word> tokens;
  for (const EventEntry& e : std::span(fake::gadgetRecord.events, fake::gadgetRecord.eventCount)) {
    EXPECT_NE(e.eventToken, 0u) << e.declaration;
    tokens.insert(e.eventToken);
  }
  EXPECT_EQ(tokens.size(), 3u) << "event tokens must be distinct";
  EXPECT_EQ(rt().resolverRequests("PluginRegisterClass"), 1);
  EXPECT_EQ(rt().serviceCalls("PluginRegisterClass"), 1);
  EXPECT_EQ(rt().serviceCalls("PluginRegisterControl"), 1);
  EXPECT_EQ(rt().serviceCalls("RegisterPluginVersion"), 1);
}

TEST_F(FakePlugin, SettingsAreReadAtEachCallAndCallsAreCounted) {
  auto version = reinterpret_cast<KOVAGetKVVersionFn>(fake::service("KOVAGetKVVersion"));
  auto inRuntime = reinterpret_cast<KOVAinRuntimeFn>(fake::service("KOVAinRuntime"));
  ASSERT_TRUE(version && inRuntime);
  EXPECT_EQ(version(), 2007.04);
  EXPECT_TRUE(inRuntime());
  // Changed after the plugin has fetched its function pointers: the same pointers must give the
  // new values.
  rt().settings().version = 6.0;
  rt().settings().runtime = false;
  EXPECT_EQ(version(), 6.0);
  EXPECT_FALSE(inRuntime());
  EXPECT_EQ(rt().serviceCalls("KOVAGetKVVersion"), 2);
  EXPECT_EQ(rt().serviceCalls("KOVAinRuntime"), 2);
  rt().resetServiceCalls();
  EXPECT_EQ(rt().serviceCalls("KOVAGetKVVersion"), 0);
  // The function was requested once and called twice, and resetting the calls leaves the requests
  // alone.
  EXPECT_EQ(rt().resolverRequests("KOVAGetKVVersion"), 1) << "requests are not calls";
}

TEST_F(FakePlugin, ResolverAnswersEveryServiceByNameAndNothingElse) {
  std::set<void*> addresses;
  for (const char* name : kvtest::kHostServiceNames) {
    void* f = fake::service(name);
    EXPECT_NE(f, nullptr) << name;
    addresses.insert(f);
  }
  // As many addresses as names means that no two services share one function, so a call is counted
  // under its own name.
  EXPECT_EQ(addresses.size(), std::size(kvtest::kHostServiceNames));
  EXPECT_EQ(fake::service("KOVAGetKVversion"), nullptr) << "names are exact";
  EXPECT_EQ(fake::service("NoSuchService"), nullptr);
  EXPECT_EQ(rt().resolverRequests("NoSuchService"), 1);
  // Withholding takes effect at the next request.
  rt().settings().withheld.insert("GetControlBounds");
  EXPECT_EQ(fake::service("GetControlBounds"), nullptr);
  // One request came from the loop above and one after the withholding; the refused one counts
  // too.
  EXPECT_EQ(rt().resolverRequests("GetControlBounds"), 2);
}

class Withheld : public FakePlugin {
 protected:
  // Set before the plugin loads, so its entry function already gets null for both services.
  void configure(host::Settings& s) override { s.withheld = {"PluginRegisterControl", "RegisterPluginVersion"}; }
};

TEST_F(Withheld, ServicesAreAskedForAndAnsweredNull) {
  // A missing service costs only what depends on it: the Widget is registered, the Gadget is not
  // and cannot be made.
  ASSERT_EQ(rt().registrations().size(), 1u);
  EXPECT_EQ(rt().registrations()[0].name, "Widget");
  EXPECT_TRUE(rt().announcedVersions().empty());
  EXPECT_EQ(rt().resolverRequests("PluginRegisterControl"), 1);
  EXPECT_EQ(rt().resolverRequests("RegisterPluginVersion"), 1);
  EXPECT_EQ(rt().serviceCalls("PluginRegisterControl"), 0);
  EXPECT_EQ(rt().newObject("Gadget"), nullptr);
}

// Runs the same test with several header sizes, to show that the plugin takes its data offset from
// the record and assumes no fixed one.
class HeaderSize : public FakePlugin, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void configure(host::Settings& s) override { s.headerSize = GetParam(); }
};

TEST_P(HeaderSize, InstanceRecordLiesAfterTheHeaderZeroFilled) {
  const uint32_t header = GetParam();
  EXPECT_EQ(fake::widgetRecord.dataOffset, header);
  EXPECT_EQ(fake::gadgetRecord.dataOffset, header);
  HostObject w = hold(rt().newObject("Widget"));
  ASSERT_NE(w, nullptr);
  // An object's handle points at its header, so the instance data begins exactly header bytes
  // later.
  char* record = reinterpret_cast<char*>(w) + header;
  EXPECT_EQ(rt().instanceData(w), record);
  // The constructor found its record there; everything else is zero.
  fake::WidgetData expected{};
  expected.constructed = 1;
  EXPECT_EQ(memcmp(record, &expected, sizeof(expected)), 0);
  rt().set(w, "Count", -1234);
  int32_t count;
  // Reads the field by its raw position, independent of the plugin's own accessor.
  memcpy(&count, record + offsetof(fake::WidgetData, count), sizeof(count));
  EXPECT_EQ(count, -1234);
  HostObject g = hold(rt().newObject("Gadget"));
  EXPECT_EQ(fake::gadget(g), reinterpret_cast<void*>(reinterpret_cast<char*>(g) + header));
  EXPECT_EQ(fake::gadget(g)->constructs, 1);
}

// Besides powers of two there is 24; all are multiples of 8, so the data behind the header stays
// aligned for pointers.
INSTANTIATE_TEST_SUITE_P(Sizes, HeaderSize, ::testing::Values(8u, 16u, 24u, 64u));

// ---- The module from disk ------------------------------------------------------

TEST(Module, LoadsFromTheExecutablesFolderAndRegistersBothClasses) {
  // Uses a runtime of its own with default settings, and no fixture, because loading is itself
  // what is tested.
  host::Runtime rt;
  ASSERT_TRUE(rt.load()) << rt.lastError();
  ASSERT_EQ(rt.registrations().size(), 2u);
  EXPECT_EQ(rt.registrations()[0].name, "Sprite");
  EXPECT_EQ(rt.registrations()[1].name, "SpriteSurface");
  EXPECT_EQ(rt.announcedVersions(), std::vector<int32_t>{9});
  // The refusal is an ordinary failed call: it returns false and adds no host error.
  EXPECT_FALSE(rt.load()) << "a second module in one runtime";
  EXPECT_TRUE(rt.hostErrors().empty());
}

TEST(Module, MissingModuleOrFolderIsReported) {
  host::Settings settings;
  settings.modulePath = {"/nonexistent-folder"};
  host::Runtime rt(settings);
  EXPECT_FALSE(rt.load());
  // Looks for the module's name only, as the rest of the text depends on the system's loader.
  EXPECT_NE(rt.lastError().find("KVSpriteSurface600"), std::string::npos) << rt.lastError();
  EXPECT_TRUE(rt.registrations().empty());
}

TEST(Module, EachRuntimeGetsAFreshModuleWithItsOwnSettings) {
  // Each runtime ends with its pass of the loop. The second must see 32 in the Sprite record and a
  // single registration, so neither the offset nor the count may carry over from the first.
  for (uint32_t header : {16u, 32u}) {
    host::Settings settings;
    settings.headerSize = header;
    host::Runtime rt(settings);
    ASSERT_TRUE(rt.load()) << rt.lastError();
    EXPECT_EQ(rt.classRecord("Sprite")->dataOffset, header);
    EXPECT_EQ(rt.serviceCalls("PluginRegisterClass"), 1);
  }
}

}  // namespace
