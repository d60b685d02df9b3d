// Loading the module: the version gate, the announcement, the definition
// records exactly as registered, and hosts that lack services.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/fixture.h"
#include "support/service_names.h"

namespace {

#ifdef _WIN32
// Gives the folder of the running test program, where the module under test is expected to sit
// beside it. If the path can't be had, the current directory "." stands in.
std::string moduleDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // Zero means the call failed. A path too long for the buffer is cut and reported as the full
  // buffer size, so a result that reaches that size is refused too.
  if (n == 0 || n >= sizeof path) return ".";
  std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

// The names in the module's export table, read from the loaded image.
std::vector<std::string> exportedNames(const std::string& path) {
  // A loaded module's handle is the address its image is mapped at, and the offsets in its headers
  // count from there. The walk goes from the DOS header to the NT headers to the export directory,
  // adding the base at each step. A module that cannot be loaded records a test failure and gives
  // an empty list.
  std::vector<std::string> exported;
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    ADD_FAILURE() << "cannot load " << path << " (error " << GetLastError() << ")";
    return exported;
  }
  const auto base = reinterpret_cast<const uint8_t*>(module);
  const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (table.Size != 0) {
    const auto dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + table.VirtualAddress);
    // The address table counts every exported function and the name table only the named ones. If
    // the counts differ, some export may have no name and would be missing from the returned list.
    EXPECT_EQ(dir->NumberOfFunctions, dir->NumberOfNames) << "exports by ordinal only";
    const auto names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
    // Each name is copied into a string here because the characters live in the mapped image,
    // which may be gone after FreeLibrary.
    for (DWORD i = 0; i < dir->NumberOfNames; ++i) exported.push_back(reinterpret_cast<const char*>(base + names[i]));
  }
  FreeLibrary(module);
  return exported;
}
#else
std::string moduleDir() {
  char path[4096];
  // readlink does not terminate what it writes, so one byte is held back for the zero added below.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('/'));
}

// The dynamic symbols the module defines, as nm lists them.
std::vector<std::string> exportedNames(const std::string& path) {
  std::vector<std::string> exported;
  // The quotes keep a path with spaces as one argument, and error output joins the pipe so that
  // the loop below drains it along with the listing.
  const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run nm";
    return exported;
  }
  char line[1024];
  // A line such as "0000000000001139 T KOVAPluginMain" skips the address, reads type T and keeps
  // the name. Lines with fewer than three fields, or with a type letter outside the list, are
  // passed over.
  while (fgets(line, sizeof line, pipe)) {
    char type = 0;
    char name[512] = {0};
    // "address type name"
    if (sscanf(line, "%*s %c %511s", &type, name) == 2 &&
        (type == 'T' || type == 'D' || type == 'B' || type == 'W' || type == 'V' || type == 'R' || type == 'i'))
      exported.push_back(name);
  }
  // popen succeeds as soon as the shell starts, so a missing nm or an unreadable module shows up
  // only in this exit status.
  EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << path;
  return exported;
}
#endif

// Flattens the records to "kind name" strings in the order they were registered, so comparing the
// result with a list checks the order as well as the content.
std::vector<std::string> names(const std::vector<host::Registration>& regs) {
  std::vector<std::string> out;
  for (const auto& r : regs) out.push_back(r.kind + " " + r.name);
  return out;
}

// Each row gets a host of its own, so the call counts start afresh. In the rows for runtime mode,
// the version is asked for once and 6.0 is refused while 2007.04 passes. Outside it, a version
// short of that is asked for a second time and passes from 5.9: 6.0 and 5.9 register after two
// asks, 5.89 does not.
TEST(VersionGate, ThresholdsInBothModes) {
  struct Case {
    double version;
    bool runtime;
    bool registers;
    int versionAsks;
  };
  // Every ordered comparison with NaN is false, so these rows check that a version that cannot be
  // compared is refused in both modes, and not let through by a negated test.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {2007.04, true, true, 1}, {2007.04, false, true, 1}, {6.0, false, true, 2},  {6.0, true, false, 1},
      {5.9, false, true, 2},    {5.89, false, false, 2},   {5.89, true, false, 1}, {nan, false, false, 2},
      {nan, true, false, 1},    {2008.0, true, true, 1},   {0.0, false, false, 2},
  };
  for (const Case& c : cases) {
    host::Settings settings;
    settings.version = c.version;
    settings.runtime = c.runtime;
    host::Runtime rt(settings);
    ASSERT_TRUE(rt.load()) << rt.lastError();
    const std::vector<std::string> expected =
        c.registers ? std::vector<std::string>{"class Sprite", "control SpriteSurface"} : std::vector<std::string>{};
    EXPECT_EQ(names(rt.registrations()), expected) << "version " << c.version << " runtime " << c.runtime;
    EXPECT_EQ(rt.serviceCalls("KOVAGetKVVersion"), c.versionAsks) << "version " << c.version;
    // The announcement comes whatever the gate decides.
    EXPECT_EQ(rt.announcedVersions(), std::vector<int32_t>{9}) << "version " << c.version;
  }
}

// With every listed service withheld, the module cannot announce itself or register anything, yet
// loading must still succeed: a failed lookup may not stop the entry point.
TEST(VersionGate, HostWithoutServicesLoadsAndRegistersNothing) {
  host::Settings settings;
  for (const char* name : kvtest::kHostServiceNames) settings.withheld.insert(name);
  host::Runtime rt(settings);
  ASSERT_TRUE(rt.load()) << rt.lastError();
  EXPECT_TRUE(rt.registrations().empty());
  EXPECT_TRUE(rt.announcedVersions().empty());
}

// The two registrations are independent: losing the service for classes must not keep the control
// from being registered.
TEST(VersionGate, OnlyOneRegistrationServiceRegistersThatRecord) {
  host::Settings settings;
  settings.withheld.insert("PluginRegisterClass");
  host::Runtime rt(settings);
  ASSERT_TRUE(rt.load()) << rt.lastError();
  EXPECT_EQ(names(rt.registrations()), std::vector<std::string>{"control SpriteSurface"});
}

// The whole list is compared, so an additional exported symbol fails the test just as a missing
// entry point does. A helper that becomes visible by accident is caught here.
TEST(Module, ExportsOnlyTheEntryPoint) {
#ifdef _WIN32
  const std::string path = moduleDir() + "\\KVSpriteSurface600.dll";
#else
  const std::string path = moduleDir() + "/KVSpriteSurface600.so";
#endif
  EXPECT_EQ(exportedNames(path), std::vector<std::string>{"KOVAPluginMain"});
}

// ---- The records, field by field -------------------------------------------

class Records : public kvtest::Fixture {};

// Building a std::string from a null pointer is undefined, so null becomes visible text. A null
// field then fails its comparison with a readable message, and two null group names compare equal.
std::string str(const char* s) { return s ? s : "(null)"; }

TEST_F(Records, SpriteClassRecord) {
  ClassRecord* r = rt().classRecord("Sprite");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->version, 9u);
  EXPECT_EQ(str(r->name), "Sprite");
  EXPECT_EQ(r->reserved2, 0u);
  // The record of 32-bit words, or its fields in order with words of 64 bits.
  EXPECT_EQ(r->dataSize, sizeof(void*) == 4 ? 56u : 72u);
  EXPECT_NE(r->constructCallback, nullptr);
  EXPECT_EQ(r->reserved6, 0u);
  for (Word w : r->reserved11) EXPECT_EQ(w, 0u);
  // One expected row per property, in registration order. A false in either accessor column means
  // that the plugin supplies its own function, which the loop checks by asking for a value that is
  // neither StandardAccessor nor zero.
  struct Prop {
    const char* name;
    const char* type;
    bool standardGetter, standardSetter;
    intptr_t param;  // the same on either width: four 32-bit fields come first
  };
  // For the stored fields, param is a byte offset in the instance record: X 0, Y 4, Priority 8,
  // Group 12, Image 16. Group, Priority and Image are read straight from the record but written
  // through the plugin; X and Y bypass it both ways. ScreenX and ScreenY go through the plugin in
  // both directions.
  const Prop props[] = {
      {"Group", "Integer", true, false, 12},   {"Priority", "Integer", true, false, 8},
      {"Image", "Picture", true, false, 16},   {"Y", "Integer", true, true, 4},
      {"X", "Integer", true, true, 0},         {"ScreenY", "Integer", false, false, 0},
      {"ScreenX", "Integer", false, false, 0},
  };
  // An ASSERT, since the loop indexes seven entries and must not run past a shorter array.
  ASSERT_EQ(r->propertyCount, 7u);
  for (size_t i = 0; i < 7; ++i) {
    const PropertyEntry& e = r->properties[i];
    EXPECT_EQ(e.groupName, nullptr) << props[i].name;
    EXPECT_EQ(str(e.name), props[i].name);
    EXPECT_EQ(str(e.type), props[i].type);
    EXPECT_EQ(e.flags, 0u);
    EXPECT_EQ(e.getter == StandardAccessor, props[i].standardGetter) << props[i].name;
    EXPECT_EQ(e.setter == StandardAccessor, props[i].standardSetter) << props[i].name;
    EXPECT_NE(e.getter, 0u);
    EXPECT_NE(e.setter, 0u);
    EXPECT_EQ(e.param, props[i].param) << props[i].name;
    for (Word w : e.reserved) EXPECT_EQ(w, 0u);
  }
  ASSERT_EQ(r->methodCount, 1u);
  EXPECT_EQ(str(r->methods[0].declaration), "Close");
  EXPECT_NE(r->methods[0].function, nullptr);
  EXPECT_EQ(r->methods[0].reserved1, 0u);
  EXPECT_EQ(r->methods[0].reserved3, 0u);
}

TEST_F(Records, SurfaceControlRecord) {
  ControlRecord* r = rt().controlRecord("SpriteSurface");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->version, 9u);
  EXPECT_EQ(str(r->name), "SpriteSurface");
  EXPECT_EQ(r->dataSize, sizeof(void*) == 4 ? 140u : 200u);
  EXPECT_EQ(r->hostWord3, 0u);
  EXPECT_EQ(r->hostNumbers[0], 188u);
  EXPECT_EQ(r->hostNumbers[1], 189u);
  EXPECT_EQ(r->hostNumbers[2], 256u);
  EXPECT_EQ(r->hostNumbers[3], 192u);
  for (Word w : r->reserved16) EXPECT_EQ(w, 0u);

  struct Prop {
    const char* group;
    const char* name;
    const char* type;
    Word flags;
    bool standardGetter, standardSetter;
    intptr_t param32, param64;  // after the Backdrop pointer, four bytes further on 64 bits
  };
  // Offsets behind the Backdrop pointer depend on its width: FrameSpeed is at 8 with a 4-byte
  // pointer and at 12 with an 8-byte one. ClickToStop and ClickToClose have the same offset, so
  // they are two names for one field. For the four bounds properties param is a selector, not an
  // offset: 0 left, 1 top, 2 width, 3 height, which is why it is equal on both widths.
  const Prop props[] = {
      {"Behavior", "FrameSpeed", "Integer", 0, true, true, 8, 12},
      {"Behavior", "ClickToStop", "Boolean", 0, true, true, 4, 8},
      {"Behavior", "ClickToClose", "Boolean", 2, true, true, 4, 8},
      {"Appearance", "Backdrop", "Picture", 0, true, false, 0, 0},
      {"Appearance", "Depth", "Integer", 0, true, false, 12, 16},
      {"Appearance", "SurfaceWidth", "Integer", 0, false, false, 2, 2},
      {"Appearance", "SurfaceHeight", "Integer", 0, false, false, 3, 3},
      {"Appearance", "SurfaceLeft", "Integer", 0, false, false, 0, 0},
      {"Appearance", "SurfaceTop", "Integer", 0, false, false, 1, 1},
      {nullptr, "ScrollY", "Integer", 2, true, true, 20, 24},
      {nullptr, "ScrollX", "Integer", 2, true, true, 16, 20},
  };
  ASSERT_EQ(r->propertyCount, 11u);
  for (size_t i = 0; i < 11; ++i) {
    const PropertyEntry& e = r->properties[i];
    EXPECT_EQ(str(e.groupName), str(props[i].group)) << props[i].name;
    EXPECT_EQ(str(e.name), props[i].name);
    EXPECT_EQ(str(e.type), props[i].type);
    EXPECT_EQ(e.flags, props[i].flags) << props[i].name;
    EXPECT_EQ(e.getter == StandardAccessor, props[i].standardGetter) << props[i].name;
    EXPECT_EQ(e.setter == StandardAccessor, props[i].standardSetter) << props[i].name;
    EXPECT_EQ(e.param, sizeof(void*) == 4 ? props[i].param32 : props[i].param64) << props[i].name;
    for (Word w : e.reserved) EXPECT_EQ(w, 0u);
  }
  // The bounds properties share one getter and one setter.
  EXPECT_EQ(r->properties[5].getter, r->properties[8].getter);
  // Entries 5 to 8 are SurfaceWidth, SurfaceHeight, SurfaceLeft and SurfaceTop; with shared
  // functions, only param tells them apart.
  EXPECT_EQ(r->properties[5].setter, r->properties[7].setter);

  const char* methods[] = {"Run",
                           "Close",
                           "Stop",
                           "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
                           "Attach(s as Sprite)",
                           "KeyTest(KeyCode as Integer) as Boolean",
                           "Scroll(dx as Integer, dy as Integer)",
                           "Update",
                           "PaintTile(XPos as Integer, YPos as Integer)"};
  ASSERT_EQ(r->methodCount, 9u);
  // Collects the distinct function addresses. Nine methods with one shared pair leave eight, so
  // together with the Close and Stop check this shows that no other two methods share a function.
  std::set<void*> functions;
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(str(r->methods[i].declaration), methods[i]);
    EXPECT_NE(r->methods[i].function, nullptr);
    EXPECT_EQ(r->methods[i].reserved1, 0u);
    EXPECT_EQ(r->methods[i].reserved3, 0u);
    functions.insert(r->methods[i].function);
  }
  EXPECT_EQ(r->methods[1].function, r->methods[2].function);  // "Close" and "Stop" share one
  EXPECT_EQ(functions.size(), 8u);

  const char* events[] = {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", "NextFrame()",
                          "Collision(s1 as Sprite, s2 as Sprite)"};
  // Event declarations are compared character for character, including the mixed "As" and "as".
  ASSERT_EQ(r->eventCount, 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(str(r->events[i].declaration), events[i]);

  ASSERT_NE(r->callbacks, nullptr);
  // Views the callback table as a plain array of words, so that unused slots can be checked by
  // position without naming them.
  const Word* slots = reinterpret_cast<const Word*>(r->callbacks);
  for (size_t i = 0; i < 28; ++i) {
    // Just these four slots may be filled, and they must be. Adding or dropping a callback in the
    // plugin means changing this line too.
    const bool used = i == 0 || i == 2 || i == 9 || i == 10;
    EXPECT_EQ(slots[i] != 0, used) << "callback slot " << i;
  }
}

// ---- Where the host keeps the instance record --------------------------------

class HeaderSize : public kvtest::Fixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // The size set here is what both records must report as dataOffset once the module has
  // registered them.
  void configure(host::Settings& s) override { s.headerSize = GetParam(); }
};

// Runs through properties and methods of both kinds of object at each offset. Code that assumed a
// fixed header size would touch the wrong bytes for at least one of the parameter values.
TEST_P(HeaderSize, EveryAccessorFindsTheRecordAtTheHostsOffset) {
  EXPECT_EQ(rt().classRecord("Sprite")->dataOffset, GetParam());
  EXPECT_EQ(rt().controlRecord("SpriteSurface")->dataOffset, GetParam());
  auto [window, surface] = surfaceWindow(256, 192);
  HostObject sprite = hold(rt().newObject("Sprite"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(rt().instanceData(sprite), reinterpret_cast<char*>(sprite) + GetParam());
  rt().set(sprite, "X", 150);
  rt().set(sprite, "Y", -7);
  rt().set(sprite, "Priority", 3);
  rt().set(sprite, "Group", 2);
  EXPECT_EQ(rt().get(sprite, "X"), 150);
  // The sprite is on no surface yet, so its screen position equals its own position.
  EXPECT_EQ(rt().get(sprite, "ScreenX"), 150);
  EXPECT_EQ(rt().get(sprite, "Priority"), 3);
  rt().set(surface, "ScrollX", 100);
  rt().call(surface, "Attach", {reinterpret_cast<intptr_t>(sprite)});
  // Once attached, the position is relative to the scrolled view: 150 - 100 = 50.
  EXPECT_EQ(rt().get(sprite, "ScreenX"), 50);
  rt().set(sprite, "ScreenY", 10);
  // Writing ScreenY moves the sprite itself. ScrollY is still 0, so Y becomes 10 + 0 and replaces
  // the earlier -7.
  EXPECT_EQ(rt().get(sprite, "Y"), 10);
  rt().set(surface, "Depth", 9);
  // A depth of 9 is not kept as written; it reads back as 16.
  EXPECT_EQ(rt().get(surface, "Depth"), 16);
  EXPECT_EQ(rt().get(surface, "SurfaceWidth"), 256);
  EXPECT_EQ(rt().get(surface, "ClickToStop"), 1);
  rt().call(sprite, "Close");
  // Close leaves the position in the record, and the object can still be read afterwards.
  EXPECT_EQ(rt().get(sprite, "X"), 150);
}

INSTANTIATE_TEST_SUITE_P(Offsets, HeaderSize, ::testing::Values(16u, 40u));

// A standard-accessor property is the field itself: the host reads the bytes
// at `param` of the record, with no call into the plugin.
TEST_F(Records, StandardAccessorIsReadFromTheRecordBytes) {
  HostObject sprite = hold(rt().newObject("Sprite"));
  auto* bytes = static_cast<char*>(rt().instanceData(sprite));
  // Entry 1 is Priority in the registration order checked by SpriteClassRecord; reordering the
  // properties there means changing this index.
  const PropertyEntry& priority = rt().classRecord("Sprite")->properties[1];
  ASSERT_EQ(priority.getter, StandardAccessor);
  const int32_t value = 0x12345678;
  // The value goes into the raw record behind the plugin's back, so reading it back through the
  // property shows that param really locates the field.
  memcpy(bytes + priority.param, &value, 4);
  EXPECT_EQ(rt().get(sprite, "Priority"), value);
}

// ---- Services resolved by name ---------------------------------------------

class MissingService : public kvtest::Fixture {
 protected:
  void configure(host::Settings& s) override { s.withheld.insert("GetControlVisible"); }
};

// Covers both halves of the lookup rule: a failed lookup is not remembered, so the service is
// requested again at each use, while a found one is kept and called without another request.
TEST_F(MissingService, IsAskedForAgainAndAFoundOneIsNot) {
  int frames = 0;
  auto [window, surface] =
      surfaceWindow(64, 64, [&](HostObject control) { rt().onNextFrame(control, [&](HostObject) { ++frames; }); });
  for (int i = 0; i < 3; ++i) rt().call(surface, "Update");
  // Without "GetControlVisible" the control counts as hidden: Update does nothing.
  EXPECT_EQ(frames, 0);
  // One request for each of the three Update calls, and none from creating the window and surface.
  EXPECT_EQ(rt().resolverRequests("GetControlVisible"), 3);
  HostObject sprite = hold(rt().newObject("Sprite"));
  rt().call(surface, "Attach", {reinterpret_cast<intptr_t>(sprite)});
  rt().call(sprite, "Close");
  // Attaching and closing the sprite give the plugin occasion to lock objects. The name is
  // resolved once however often the service is then called, and the next check makes sure that it
  // was called at least twice.
  EXPECT_EQ(rt().resolverRequests("KOVALockObject"), 1);
  EXPECT_GE(rt().serviceCalls("KOVALockObject"), 2);
}

}  // namespace
