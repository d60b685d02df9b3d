// kv-inspect: loads the plugin module through the host runtime, puts a
// SpriteSurface with one sprite on a window, prints every registered class
// with its properties, methods and events, closes everything and prints the
// lock and GDI balance; the first line names the plugin's version. Exits
// nonzero when anything fails or does not balance.

#include <stdio.h>

#include <span>
#include <string>

#include "host/host.h"
#include "platform/device.h"
#include "plugin/version.h"

namespace {

// A colour every surface depth shows exactly.
constexpr host::Color kSpriteColor = 0xCC3300;

// Judges the slot by its value alone and calls nothing: zero is "none", the StandardAccessor
// constant "standard", and whatever else is there "custom".
const char* accessor(Word slot) { return slot == StandardAccessor ? "standard" : slot ? "custom" : "none"; }

// A property may lack a group name, which prints as "-"; its name and type go to printf as they
// are and must not be null. The casts make the arguments fit %lu and %ld whatever width the fields
// have.
void printProperties(std::span<const PropertyEntry> properties) {
  printf("  properties (%zu):\n", properties.size());
  for (const PropertyEntry& p : properties) {
    printf("    %-10s %-14s %-8s flags %lu  get %-8s  set %-8s  param %ld\n", p.groupName ? p.groupName : "-", p.name,
           p.type, static_cast<unsigned long>(p.flags), accessor(p.getter), accessor(p.setter),
           static_cast<long>(p.param));
  }
}

void printMethods(std::span<const MethodEntry> methods) {
  printf("  methods (%zu):\n", methods.size());
  for (const MethodEntry& m : methods) printf("    %s\n", m.declaration);
}

void printClasses(host::Runtime& rt) {
  for (const host::Registration& r : rt.registrations()) {
    // Both the record and the kind must match. A name with a class record but another kind falls
    // through to the control lookup, and one found in neither way prints nothing.
    if (const ClassRecord* c = rt.classRecord(r.name); c && r.kind == "class") {
      printf("class %s: version %lu, %lu bytes of instance data at offset %lu\n", c->name,
             static_cast<unsigned long>(c->version), static_cast<unsigned long>(c->dataSize),
             static_cast<unsigned long>(c->dataOffset));
      printProperties({c->properties, c->propertyCount});
      printMethods({c->methods, c->methodCount});
    } else if (const ControlRecord* k = rt.controlRecord(r.name)) {
      printf("control %s: version %lu, %lu bytes of instance data at offset %lu\n", k->name,
             static_cast<unsigned long>(k->version), static_cast<unsigned long>(k->dataSize),
             static_cast<unsigned long>(k->dataOffset));
      printProperties({k->properties, k->propertyCount});
      printMethods({k->methods, k->methodCount});
      printf("  events (%lu):\n", static_cast<unsigned long>(k->eventCount));
      for (const EventEntry& e : std::span(k->events, k->eventCount))
        printf("    %s  (token %#lx)\n", e.declaration, static_cast<unsigned long>(e.eventToken));
    }
  }
}

// Failures are counted and the run goes on where it can, so that one pass shows as much as
// possible. Only a missing plugin, missing registrations or a missing window end it early.
int run() {
  // Taken before the runtime exists, so that later counts can be read as differences from here.
  const int gdiAtStart = kvLiveGdiObjects(), dcsAtStart = kvLiveDCs();
  int failures = 0;
  printf("kv-inspect for " KV_PRODUCT_NAME " " KV_VERSION_TEXT "\n");
  {
    // The inner block ends the runtime's life before the second balance below, which must see the
    // plugin unloaded.
    host::Runtime rt;
    if (!rt.load()) {
      fprintf(stderr, "kv-inspect: %s\n", rt.lastError().c_str());
      return 1;
    }
    printf("plugin announced interface version %d\n",
           rt.announcedVersions().empty() ? 0 : rt.announcedVersions().back());
    if (!rt.controlRecord("SpriteSurface") || !rt.classRecord("Sprite")) {
      fprintf(stderr, "kv-inspect: the plugin did not register Sprite and SpriteSurface\n");
      return 1;
    }

    HostObject window = rt.newWindow(320, 240);
    if (!window) {
      fprintf(stderr, "kv-inspect: no window\n");
      return 1;
    }
    HostObject surface = rt.addControl(window, "SpriteSurface", 0, 0, 320, 240);
    HostObject picture = rt.newPicture(16, 16, 32);
    HostObject g = rt.graphicsOf(picture);
    rt.setForeColor(g, kSpriteColor);
    // Fills pixels 2 to 13 each way and leaves a white border, which is transparent on a sprite.
    rt.fillRect(g, 2, 2, 12, 12);
    rt.unlock(g);
    HostObject sprite = rt.callObject(surface, "NewSprite", {reinterpret_cast<intptr_t>(picture), 40, 30});
    if (!sprite) {
      fprintf(stderr, "kv-inspect: NewSprite gave no sprite\n");
      ++failures;
    }

    printClasses(rt);

    if (sprite) {
      // Draws the sprite before its pixel is read. The point (48, 38) lies 8 pixels inside the
      // sprite at (40, 30), well within the filled part.
      rt.call(surface, "Update");
      const host::Color under = rt.windowPixel(window, 40 + 8, 30 + 8);
      printf("sprite at (%ld, %ld), priority %ld; pixel under it %06x; framebuffer checksum %08x\n",
             static_cast<long>(rt.get(sprite, "X")), static_cast<long>(rt.get(sprite, "Y")),
             static_cast<long>(rt.get(sprite, "Priority")), under, rt.windowChecksum(window));
      if (under != kSpriteColor) {
        fprintf(stderr, "kv-inspect: the sprite was not drawn (expected %06x)\n", kSpriteColor);
        ++failures;
      }
      rt.call(sprite, "Close");
      rt.unlock(sprite);
    }
    // The window closes while our locks on the surface and the picture still stand; they are given
    // back only afterwards, and the balance is taken last.
    rt.closeWindow(window);
    rt.unlock(surface);
    rt.unlock(picture);
    rt.unlock(window);

    // Pictures the plugin keeps for itself are expected to live as long as it is loaded, so they
    // do not count as left over.
    const size_t left = rt.liveObjects() - rt.pluginHeldPictures();
    // What the host owns is taken off as well as the starting count: with 5 at the start, 12 now
    // and 7 of them the host's, the balance is 0.
    const int gdi = kvLiveGdiObjects() - rt.ownedGdiObjects() - gdiAtStart;
    const int dcs = kvLiveDCs() - rt.ownedDCs() - dcsAtStart;
    printf("after closing: %zu live objects besides the plugin's %zu own pictures; GDI objects %+d, DCs %+d\n", left,
           rt.pluginHeldPictures(), gdi, dcs);
    for (const std::string& e : rt.hostErrors()) fprintf(stderr, "kv-inspect: host error: %s\n", e.c_str());
    // Adds one for each check that fails, not one for each object left.
    failures += (left != 0) + (gdi != 0) + (dcs != 0) + !rt.hostErrors().empty();
  }
  // With the runtime gone nothing is allowed for any more: both counts must be back where they
  // started.
  const int gdi = kvLiveGdiObjects() - gdiAtStart, dcs = kvLiveDCs() - dcsAtStart;
  printf("after unloading: GDI objects %+d, DCs %+d\n", gdi, dcs);
  failures += (gdi != 0) + (dcs != 0);
  printf(failures ? "kv-inspect: FAILED\n" : "kv-inspect: balanced\n");
  return failures ? 1 : 0;
}

}  // namespace

int main() { return run(); }
