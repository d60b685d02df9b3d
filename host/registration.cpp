// The plugin's announcement and registration: versions, the mode, and the
// definition records of its classes, kept in registration order.

#include "host/host_impl.h"

namespace host {
namespace {

// Sorts an event by the name in its declaration, once at registration, so that the kind is stored
// beside the token. A null declaration is read as an empty one.
EventKind eventKind(const char* declaration) {
  const std::string name = declarationName(declaration ? declaration : "");
  if (sameName(name, "NextFrame")) return EventKind::NextFrame;
  if (sameName(name, "PaintTile")) return EventKind::PaintTile;
  if (sameName(name, "Collision")) return EventKind::Collision;
  return EventKind::Other;
}

}  // namespace

// The accessors of ClassDef prefer the control record and otherwise read the class record without
// a test, so one of the two must be set. The registration functions set one and clear the other.
Word ClassDef::dataSize() const { return controlRecord ? controlRecord->dataSize : classRecord->dataSize; }
Word ClassDef::dataOffset() const { return controlRecord ? controlRecord->dataOffset : classRecord->dataOffset; }

ConstructCallback ClassDef::construct() const {
  // A control reaches its constructor through its callback table, and a control without a table
  // yields null; a class holds the pointer in the record itself.
  if (controlRecord) return controlRecord->callbacks ? controlRecord->callbacks->constructCallback : nullptr;
  return classRecord->constructCallback;
}

const CallbackTable* ClassDef::callbacks() const { return controlRecord ? controlRecord->callbacks : nullptr; }

// A view into the plugin's own record, not a copy, so the record must outlive its use. A null
// array gives an empty span whatever its count says.
std::span<const PropertyEntry> ClassDef::properties() const {
  if (controlRecord) return {controlRecord->properties, controlRecord->properties ? controlRecord->propertyCount : 0};
  return {classRecord->properties, classRecord->properties ? classRecord->propertyCount : 0};
}

std::span<const MethodEntry> ClassDef::methods() const {
  if (controlRecord) return {controlRecord->methods, controlRecord->methods ? controlRecord->methodCount : 0};
  return {classRecord->methods, classRecord->methods ? classRecord->methodCount : 0};
}

// The entries are writable, unlike properties and methods, because registration stores a token in
// each of them. A class record yields no events.
std::span<EventEntry> ClassDef::events() const {
  if (controlRecord) return {controlRecord->events, controlRecord->events ? controlRecord->eventCount : 0};
  return {};
}

// Registered classes are searched before the three built-in ones, so a plugin class of the same
// name is found first. Names must match exactly here, whereas ownersOf compares member names
// through sameName.
const ClassDef* Runtime::Impl::findClass(const std::string& name) const {
  for (const auto& c : classes)
    if (c->name == name) return c.get();
  for (const ClassDef* c : {&pictureClass, &graphicsClass, &windowClass})
    if (c->name == name) return c;
  return nullptr;
}

// Builds the wording for a message about a member: which classes do have one of that name,
// registered classes first and then the built-in ones.
std::string Runtime::Impl::ownersOf(const std::string& name, Member member) const {
  const char* const kind = member == Member::Method ? "method" : "property";
  std::vector<std::string> owners;
  auto has = [&](const ClassDef& c) {
    if (member == Member::Method) {
      for (const MethodEntry& m : c.methods())
        if (m.declaration && sameName(declarationName(m.declaration), name)) return true;
    } else {
      for (const PropertyEntry& p : c.properties())
        if (p.name && sameName(p.name, name)) return true;
    }
    return false;
  };
  for (const auto& c : classes)
    if (has(*c)) owners.push_back(c->name);
  for (const ClassDef* c : {&pictureClass, &graphicsClass, &windowClass})
    if (has(*c)) owners.push_back(c->name);
  if (owners.empty()) return std::string("no class has a ") + kind + " of that name";
  std::string text = std::string("a ") + kind + " of ";
  // Commas separate the names and "and" precedes the last: owners A, B and C give "a method of A,
  // B and C".
  for (size_t i = 0; i < owners.size(); ++i)
    text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
  return text;
}

// A second registration under a known name replaces the record: the objects
// made so far read the new one.
static ClassDef& classSlot(Runtime::Impl& h, const std::string& name, ClassDef::Kind kind) {
  for (auto& c : h.classes)
    if (c->name == name) {
      // The kind is set again because a name first registered as a class may return as a control.
      // The caller then replaces both record pointers.
      c->kind = kind;
      return *c;
    }
  // Each definition is allocated on its own, so its address survives growth of the vector; the
  // event table keeps such addresses.
  h.classes.push_back(std::make_unique<ClassDef>());
  h.classes.back()->kind = kind;
  h.classes.back()->name = name;
  return *h.classes.back();
}

// Holds an entry for each accepted registration, repeats included, while classes keeps one
// definition per name.
const std::vector<Registration>& Runtime::registrations() const { return impl_->registrations; }

// Null means either an unknown name or one registered as a control; the built-in classes are not
// searched.
ClassRecord* Runtime::classRecord(const std::string& name) const {
  for (const auto& c : impl_->classes)
    if (c->name == name) return c->classRecord;
  return nullptr;
}

ControlRecord* Runtime::controlRecord(const std::string& name) const {
  for (const auto& c : impl_->classes)
    if (c->name == name) return c->controlRecord;
  return nullptr;
}

}  // namespace host

using host::Runtime;

// The services called by the plugin are noexcept, so an exception ends the process instead of
// unwinding into a C caller.
extern "C" void kvhost_RegisterPluginVersion(int32_t version) noexcept {
  host::serviceImpl("RegisterPluginVersion").versions.push_back(version);
}

extern "C" double kvhost_KOVAGetKVVersion(void) noexcept {
  return host::serviceImpl("KOVAGetKVVersion").settings.version;
}

extern "C" bool kvhost_KOVAinRuntime(void) noexcept { return host::serviceImpl("KOVAinRuntime").settings.runtime; }

extern "C" void kvhost_PluginRegisterClass(ClassRecord* record) noexcept {
  Runtime::Impl& h = host::serviceImpl("PluginRegisterClass");
  if (!record || !record->name) {
    h.error("\"PluginRegisterClass\" was given no record or a record without a name");
    return;
  }
  // A wrong version is reported but does not stop the registration.
  if (record->version != 9)
    h.error(std::string("class ") + record->name + " registered with record version " +
            std::to_string(record->version) + ", not 9");
  host::ClassDef& c = host::classSlot(h, record->name, host::ClassDef::Kind::Class);
  c.classRecord = record;
  c.controlRecord = nullptr;
  // Written into the plugin's own record, where the plugin can read it too; ClassDef::dataOffset
  // takes it from there.
  record->dataOffset = h.settings.headerSize;
  h.registrations.push_back({"class", record->name});
}

extern "C" void kvhost_PluginRegisterControl(ControlRecord* record) noexcept {
  Runtime::Impl& h = host::serviceImpl("PluginRegisterControl");
  if (!record || !record->name) {
    h.error("\"PluginRegisterControl\" was given no record or a record without a name");
    return;
  }
  if (record->version != 9)
    h.error(std::string("control ") + record->name + " registered with record version " +
            std::to_string(record->version) + ", not 9");
  host::ClassDef& c = host::classSlot(h, record->name, host::ClassDef::Kind::Control);
  c.controlRecord = record;
  c.classRecord = nullptr;
  record->dataOffset = h.settings.headerSize;
  // Must follow the assignment of controlRecord, from which events() reads. Each event gets the
  // next token, both in the plugin's entry and as the key in h.events: with nextToken at 5, three
  // events get 5, 6 and 7.
  for (EventEntry& e : c.events()) {
    e.eventToken = h.nextToken++;
    h.events[e.eventToken] = {&c, e.declaration ? e.declaration : "", host::eventKind(e.declaration)};
  }
  h.registrations.push_back({"control", record->name});
}
