// What the host says when an application makes a mistake or a call fails:
// an object of another class than declared never reaches the plugin, a
// handler installed after its control opened is refused, a call on nil
// names what was called, and every failed call gives its reason.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/windows_skip.h"

namespace {

intptr_t ref(HostObject o) { return reinterpret_cast<intptr_t>(o); }

// compare cuts the range to the text's length, so a text shorter than start gives false and does
// not throw.
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

class Mistakes : public kvtest::Fixture {
 protected:
  // The one host error the last call made, taken off the list.
  std::string takeError() {
    // A non-fatal check, so the function goes on after a failure; the next line must therefore
    // cope with an empty list. Clearing the list lets the next call expect exactly one error
    // again.
    EXPECT_EQ(rt().hostErrors().size(), 1u);
    const std::string e = rt().hostErrors().empty() ? std::string() : rt().hostErrors().back();
    rt().clearHostErrors();
    return e;
  }
};

// Attach given a Picture once overflowed a heap buffer inside the plugin,
// and given a SpriteSurface made the host report a lock on an object it
// never made: the host now stops every such call before the plugin.
TEST_F(Mistakes, AnObjectOfAnotherClassThanDeclaredNeverReachesThePlugin) {
  // Sets up one red sprite at (0, 0) as the state that no mistake may alter. The canvas is there
  // only to supply a Graphics object.
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject picture = solidPicture(8, 8, 0xFF0000);
  HostObject sprite = hold(rt().callObject(surface, "NewSprite", {ref(picture), 0, 0}));
  HostObject canvas = solidPicture(8, 8, 0xFFFFFF);
  HostObject graphics = hold(rt().graphicsOf(canvas));
  // Every object whose lock count is compared before and after each mistake, whether or not the
  // mistake involves it.
  const std::vector<HostObject> all = {window, surface, picture, sprite, canvas, graphics};
  const std::string attach = "method \"Attach(s as Sprite)\" of SpriteSurface: argument 1 (s) is declared as Sprite";
  const std::string newSprite =
      "method \"NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite\" of SpriteSurface: "
      "argument 1 (Image) is declared as Picture";
  // The mistake is a function so that the loop can record lock counts and live objects before it
  // runs. The message is kept in two halves because the address between them is known only at run
  // time.
  struct Case {
    const char* what;
    std::function<intptr_t()> mistake;
    std::string error;  // up to the given object's address
    HostObject given;
    const char* after;
  };
  const Case cases[] = {
      {"Attach given a Picture", [&] { return rt().call(surface, "Attach", {ref(picture)}); },
       attach + " but was given a Picture object ", picture, "; the method was not called"},
      {"Attach given a SpriteSurface", [&] { return rt().call(surface, "Attach", {ref(surface)}); },
       attach + " but was given a SpriteSurface object ", surface, "; the method was not called"},
      {"Attach given a Window", [&] { return rt().call(surface, "Attach", {ref(window)}); },
       attach + " but was given a Window object ", window, "; the method was not called"},
      {"NewSprite given a Sprite",
       [&] {
         return rt().call(surface, "NewSprite", {ref(sprite), 1, 2});
       },
       newSprite + " but was given a Sprite object ", sprite, "; the method was not called"},
      {"DrawPicture given a Sprite",
       [&] {
         return rt().call(graphics, "DrawPicture", {ref(sprite), 0, 0});
       },
       "method \"DrawPicture(p as Picture, x as integer, y as integer)\" of Graphics: argument 1 (p) is declared as "
       "Picture but was given a Sprite object ",
       sprite, "; the method was not called"},
      {"Image given a Sprite",
       [&] {
         // setObject gives no answer, so the lambda returns 0 to fit the common signature. For the
         // two property cases the proof lies in the error text and the unchanged properties, not
         // in this value.
         rt().setObject(sprite, "Image", sprite);
         return intptr_t(0);
       },
       "property Image of Sprite is declared as Picture but was given a Sprite object ", sprite, "; it was not set"},
      {"Backdrop given a Graphics",
       [&] {
         rt().setObject(surface, "Backdrop", graphics);
         return intptr_t(0);
       },
       "property Backdrop of SpriteSurface is declared as Picture but was given a Graphics object ", graphics,
       "; it was not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, just before the mistake, so a lock leaked by one case is reported
    // under that case's trace and not again under the next.
    std::vector<int> locks;
    for (HostObject o : all) locks.push_back(rt().lockCount(o));
    const size_t objects = rt().liveObjects();
    EXPECT_EQ(c.mistake(), 0) << "no answer from a call that was not made";
    const std::string error = takeError();
    // Checks the fixed part by itself first; the full comparison below adds the address, written
    // in hexadecimal with 0x in front, and the ending.
    EXPECT_TRUE(startsWith(error, c.error)) << error;
    char address[32];
    snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.given)));
    EXPECT_EQ(error, c.error + address + c.after);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(rt().lockCount(all[i]), locks[i]) << "object " << i;
    EXPECT_EQ(rt().liveObjects(), objects) << "nothing made";
    // The sprite keeps its first picture and the surface still has no backdrop, so a refused
    // assignment does not clear the old value either.
    EXPECT_EQ(rt().getObject(sprite, "Image"), picture);
    EXPECT_EQ(rt().getObject(surface, "Backdrop"), nullptr);
  }
  // The surface still has its one sprite, and it still draws.
  rt().call(surface, "Update");
  // The sprite covers (0, 0) to (7, 7), so the pixel at (1, 1) is its red.
  EXPECT_EQ(rt().windowPixel(window, 1, 1), 0xFF0000u);
}

TEST_F(Mistakes, NilAndObjectsOfTheDeclaredClassPass) {
  auto [window, surface] = surfaceWindow(64, 64);
  HostObject picture = solidPicture(8, 8, 0x00FF00);
  HostObject loose = hold(rt().newObject("Sprite"));
  // Nil is accepted for a parameter declared as a class; only an object of another class is
  // refused.
  rt().call(surface, "Attach", {0});
  rt().call(surface, "Attach", {ref(loose)});
  // One lock is the test's from newObject, the other the surface's from Attach.
  EXPECT_EQ(rt().lockCount(loose), 2) << "attached: the surface holds it";
  // A sprite can be made without a picture; its Image then reads as nil and can be set and emptied
  // later.
  HostObject none = hold(rt().callObject(surface, "NewSprite", {0, 3, 4}));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(rt().getObject(none, "Image"), nullptr);
  rt().setObject(none, "Image", picture);
  EXPECT_EQ(rt().getObject(none, "Image"), picture);
  rt().setObject(none, "Image", nullptr);
  rt().setObject(surface, "Backdrop", picture);
  rt().setObject(surface, "Backdrop", nullptr);
  EXPECT_TRUE(rt().hostErrors().empty());
}

// A surface makes its collision manager when it opens, or never: a
// Collision handler installed later was silently never called.
TEST_F(Mistakes, AHandlerForAnEventNotHandledWhenTheControlOpenedIsRefused) {
  int frames = 0, replaced = 0, collisions = 0;
  // The third argument runs on the control before it opens, which makes NextFrame the only event
  // of this surface handled from the start. Collision and PaintTile are left out so that they can
  // come too late.
  auto [window, surface] =
      surfaceWindow(64, 64, [&](HostObject control) { rt().onNextFrame(control, [&](HostObject) { ++frames; }); });
  struct Case {
    const char* event;
    std::function<void()> install;
  };
  const Case late[] = {
      {"Collision", [&] { rt().onCollision(surface, [&](HostObject, HostObject, HostObject) { ++collisions; }); }},
      {"PaintTile", [&] { rt().onPaintTile(surface, [&](HostObject, HostObject, int32_t, int32_t) {}); }},
  };
  char address[32];
  snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(surface)));
  for (const Case& c : late) {
    c.install();
    // Each late handler leaves exactly one error, naming its event and the control's address.
    // takeError empties the list between the two.
    EXPECT_EQ(takeError(), std::string("a ") + c.event + " handler was installed on the SpriteSurface control " +
                               address +
                               " after it opened: a control knows its handlers when it opens, so install them in "
                               "addControl's beforeOpen; this one was not installed");
  }
  // Removing one that was never there says nothing.
  rt().onCollision(surface, nullptr);
  // The handler of an event handled at the opening may change and go.
  rt().call(surface, "Update");
  // One Update gives one NextFrame.
  EXPECT_EQ(frames, 1);
  // Four updates in all: the first raises frames to 1, the second raises replaced to 1, the third
  // finds no handler and counts nothing, the fourth raises replaced to 2. An event handled at the
  // opening can thus be taken up again after its handler was removed.
  rt().onNextFrame(surface, [&](HostObject) { ++replaced; });
  rt().call(surface, "Update");
  rt().onNextFrame(surface, nullptr);
  rt().call(surface, "Update");
  rt().onNextFrame(surface, [&](HostObject) { ++replaced; });
  rt().call(surface, "Update");
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(replaced, 2);
  // The refused Collision handler was not kept, so none of the updates reached it.
  EXPECT_EQ(collisions, 0);
  EXPECT_TRUE(rt().hostErrors().empty());
}

// In the designer a control never opens: its handlers may come at any time.
class DesignerMistakes : public Mistakes {
  // Only this setting differs from the tests above; the fixture is otherwise the same.
  void configure(host::Settings& settings) override { settings.runtime = false; }
};

TEST_F(DesignerMistakes, HandlersOfAControlThatNeverOpensAreTaken) {
  auto [window, surface] = surfaceWindow(64, 64);
  // The same late call that is refused in a running application leaves no error here.
  rt().onCollision(surface, [](HostObject, HostObject, HostObject) {});
  rt().onNextFrame(surface, [](HostObject) {});
  EXPECT_TRUE(rt().hostErrors().empty());
}

using MistakesDeathTest = Mistakes;

// With no object there is no class to look in, so the message lists every class that has the
// member: one name, two joined by "and", or a note that there is none. The patterns are regular
// expressions, which is why the parentheses are escaped.
TEST_F(MistakesDeathTest, ACallOnNilNamesTheMemberAndItsClasses) {
  EXPECT_DEATH(rt().call(nullptr, "NewSprite", {0, 0, 0}),
               "call of NewSprite on a null object \\(a method of SpriteSurface\\)");
  EXPECT_DEATH(rt().call(nullptr, "Close"),
               "call of Close on a null object \\(a method of Sprite and SpriteSurface\\)");
  EXPECT_DEATH(rt().call(nullptr, "Launch"),
               "call of Launch on a null object \\(no class has a method of that name\\)");
  EXPECT_DEATH(rt().set(nullptr, "X", 1), "set of X on a null object \\(a property of Sprite\\)");
  EXPECT_DEATH(rt().get(nullptr, "Depth"),
               "get of Depth on a null object \\(a property of SpriteSurface and Picture\\)");
}

TEST_F(Mistakes, AFailedCallGivesItsReason) {
  // The folder does not exist, so opening the file for writing fails with ENOENT. The expected
  // text comes from strerror, since its wording belongs to the platform.
  const std::string missingFolder = ::testing::TempDir() + "kv_no_such_folder/";
  HostObject picture = solidPicture(4, 4, 0x123456);
  HostObject w = window(4, 4);
  EXPECT_FALSE(rt().savePicturePng(picture, missingFolder + "p.png"));
  EXPECT_EQ(rt().lastError(), "cannot save " + missingFolder + "p.png: " + strerror(ENOENT));
  EXPECT_FALSE(rt().saveWindowPng(w, missingFolder + "w.png"));
  EXPECT_EQ(rt().lastError(), "cannot save " + missingFolder + "w.png: " + strerror(ENOENT));
  struct Size {
    int32_t width, height, depth;
    const char* why;
  };
  // Each row breaks one rule only, so the reason given cannot come from the other check.
  const Size sizes[] = {
      {0, 4, 32, "the width and the height must be at least 1"},
      {4, -1, 8, "the width and the height must be at least 1"},
      {4, 4, 12, "the depth must be 8, 16, 24 or 32"},
      {4, 4, 1, "the depth must be 8, 16, 24 or 32"},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(rt().newPicture(s.width, s.height, s.depth), nullptr);
    EXPECT_EQ(rt().lastError(), "no picture of " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                                    " at depth " + std::to_string(s.depth) + ": " + s.why);
  }
  if (kvDeviceAvailable()) {
    // Makes the next bitmap creation fail although the size and depth are valid, the one way here
    // to reach the GDI reason. The 0 afterwards ends the failures before anything else is drawn or
    // made.
    kvFailBitmapCreations(1);
    EXPECT_EQ(rt().newPicture(4, 4, 16), nullptr);
    kvFailBitmapCreations(0);
    EXPECT_EQ(rt().lastError(), "no picture of 4 x 4 at depth 16: CreateDIBSection gave no bitmap");
  }
  // A call that fails reports through its result and lastError; the list of host errors stays for
  // misuse.
  EXPECT_TRUE(rt().hostErrors().empty());
}

TEST_F(Mistakes, APngThatCannotBeReadGivesItsReason) {
  KV_NEEDS_PNG_READER();
  const std::string missing = ::testing::TempDir() + "kv_missing.png";
  EXPECT_EQ(rt().loadPicture(missing), nullptr);
  EXPECT_EQ(rt().lastError(), "cannot load " + missing + ": " + strerror(ENOENT));
  // This file exists and opens, so the reason must come from the PNG reader and not from the
  // system as above.
  const std::string text = ::testing::TempDir() + "kv_not_a.png";
  FILE* f = fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a picture", f);
  fclose(f);
  EXPECT_EQ(rt().loadPicture(text), nullptr);
  EXPECT_EQ(rt().lastError(), "cannot load " + text + ": Not a PNG file");
  remove(text.c_str());
}

// ---- The module search path -------------------------------------------------

std::string executableFolder() {
#ifdef _WIN32
  char path[MAX_PATH];
  // A null module means the running executable. The call returns the length written, which sizes
  // the string.
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
#else
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure returns -1 and gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string p(path, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
#endif
}

// Sets the variable for the life of the object, then takes it away.
struct ModulePathVariable {
  // The variable has to be in place before load() is called, so tests create this object ahead of
  // their runtime; it then also outlives the runtime.
  explicit ModulePathVariable(const std::string& value) {
#ifdef _WIN32
    _putenv_s(host::kModulePathVariable, value.c_str());
#else
    setenv(host::kModulePathVariable, value.c_str(), 1);
#endif
  }
  ~ModulePathVariable() {
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(host::kModulePathVariable, "");
#else
    unsetenv(host::kModulePathVariable);
#endif
  }
};

#ifdef _WIN32
// The separator the platform also uses in PATH; a colon would clash with drive letters on Windows.
constexpr char kSeparator = ';';
#else
constexpr char kSeparator = ':';
#endif

TEST(ModulePath, TheVariableIsSearchedAfterTheSettings) {
  // The settings' folder and the variable's first entry do not exist, so the load has to go past
  // both failures to reach the executable's folder, the last one tried.
  ModulePathVariable variable("kv-no-such-folder" + std::string(1, kSeparator) + executableFolder());
  host::Settings settings;
  settings.modulePath = {"kv-no-such-settings-folder"};
  host::Runtime rt(settings);
  ASSERT_TRUE(rt.load()) << rt.lastError();
  EXPECT_EQ(rt.registrations().size(), 2u);
}

TEST(ModulePath, TheLoadErrorNamesTheSettingsAndTheVariable) {
  const std::string value = "kv-no-such-a" + std::string(1, kSeparator) + "kv-no-such-b";
  ModulePathVariable variable(value);
  host::Settings settings;
  settings.modulePath = {"kv-no-such-settings-folder"};
  host::Runtime rt(settings);
  EXPECT_FALSE(rt.load());
  const std::string& e = rt.lastError();
  // Only the beginning is compared as a whole, because the details after the colon hold the
  // system's own loader messages.
  EXPECT_TRUE(startsWith(e,
                         "cannot load KVSpriteSurface600 from the module path of the settings "
                         "(kv-no-such-settings-folder) and KV_MODULE_PATH (\"" +
                             value + "\"): "))
      << e;
  // All three folders must appear with the module's name, which shows that every entry was tried
  // and that the variable's value was split at the separator.
  for (const char* folder : {"kv-no-such-settings-folder", "kv-no-such-a", "kv-no-such-b"})
    EXPECT_NE(e.find(std::string(folder) + "/KVSpriteSurface600"), std::string::npos) << folder << " in " << e;
}

}  // namespace
