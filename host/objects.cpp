// Object blocks and their locks. A block is the host's header followed by
// the zero-filled instance record; the bookkeeping lives in a table keyed by
// the block's address. A released block is poisoned and kept for a while, so
// that a later use of it is caught and named instead of reading freed memory.

#include <string.h>

#include <new>

#include "host/host_impl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HOST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_HOST_ASAN 1
#endif
#ifdef KV_HOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace host {
namespace {

// Makes, finds, counts and releases the host's objects. construct allocates a block, enters it in
// the objects table with one lock and runs the class's constructor. The unlock that takes a live
// object's count to zero calls release, which tears down the state for its kind, poisons the block
// and queues it; the oldest queued block is freed once the queue passes its limit. An object goes
// from Live through Releasing to Released, and its table entry outlasts the release so that
// messages can still name its class. The application's methods and the plugin's services share
// these paths.
struct BlockHeader {
  uint32_t magic;
  uint32_t serial;
};

constexpr uint32_t kLiveMagic = 0x424F564B;  // "KVOB"
constexpr uint32_t kReleasedMagic = 0xDEADB10C;
constexpr uint8_t kPoison = 0xDD;
constexpr size_t kQuarantineLimit = 1 << 16;  // released blocks kept for detection
// operator new and operator delete must be given the same alignment, so both take it from here.
constexpr std::align_val_t kBlockAlignment{16};

uint32_t gSerial = 0;

// The writes come before the sanitizer's marking, because afterwards an instrumented write to the
// block would itself be reported.
void poison(void* block, size_t size) {
  memset(block, kPoison, size);
  BlockHeader header{kReleasedMagic, 0};
  memcpy(block, &header, sizeof(header));
#ifdef KV_HOST_ASAN
  ASAN_POISON_MEMORY_REGION(block, size);
#endif
}

}  // namespace

// The size must be the one the block was poisoned with, so that no part of it goes back to the
// allocator still marked.
void freeBlock(HostObject address, size_t size) {
#ifdef KV_HOST_ASAN
  ASAN_UNPOISON_MEMORY_REGION(address, size);
#else
  (void)size;
#endif
  ::operator delete(static_cast<void*>(address), kBlockAlignment);
}

// With a dataOffset of 16 and a record of 40 bytes the block takes 56: 8 for the header, 8 unused,
// and the record from byte 16. A null result means that memory ran out; nothing has been entered
// in the table then.
HostObject Runtime::Impl::allocate(const ClassDef& cls) {
  const size_t offset = cls.dataOffset();
  if (offset < sizeof(BlockHeader))
    fatal("the " + cls.name + " record's dataOffset (" + std::to_string(offset) +
          ") leaves no room for the host's header of " + std::to_string(sizeof(BlockHeader)) + " bytes");
  const size_t size = offset + cls.dataSize();
  void* block = ::operator new(size, kBlockAlignment, std::nothrow);
  if (!block) return nullptr;
  memset(block, 0, size);
  const BlockHeader header{kLiveMagic, ++gSerial};
  memcpy(block, &header, sizeof(header));
  auto o = std::make_unique<Object>();
  o->address = static_cast<HostObject>(block);
  // The definition is pointed to, not copied, so it must outlive the object and also the time its
  // entry spends in quarantine.
  o->cls = &cls;
  o->blockSize = size;
  // This first lock belongs to whoever asked for the object; giving it back with no other lock
  // held releases the object.
  o->locks = 1;
  switch (cls.kind) {
    case ClassDef::Kind::Control: o->control = std::make_unique<ControlState>(); break;
    case ClassDef::Kind::Picture: o->picture = std::make_unique<PictureState>(); break;
    case ClassDef::Kind::Graphics: o->graphics = std::make_unique<GraphicsState>(); break;
    case ClassDef::Kind::Window: o->window = std::make_unique<WindowState>(); break;
    case ClassDef::Kind::Class: break;
  }
  objects[o->address] = std::move(o);
  ++live;
  return static_cast<HostObject>(block);
}

HostObject Runtime::Impl::construct(const ClassDef& cls) {
  HostObject object = allocate(cls);
  if (!object) return nullptr;
  // The object is already in the table, so the constructor can pass its own handle to the host's
  // services.
  if (ConstructCallback construct = cls.construct()) construct(object);
  return object;
}

// Also finds released objects that are still in quarantine, so a caller must check life before it
// touches the block or the state.
Object* Runtime::Impl::find(HostObject object) const {
  auto it = objects.find(object);
  return it == objects.end() ? nullptr : it->second.get();
}

// An object in the middle of its release passes, so teardown code can still reach it. The code
// relies on fatal not returning, as o is used right after the checks.
Object& Runtime::Impl::use(HostObject object, const char* what) const {
  if (!object) fatal(std::string(what) + " on a null object");
  Object* o = find(object);
  if (!o) fatal(std::string(what) + " on an object the host never made " + describe(object));
  if (o->life == Object::Life::Released)
    fatal(std::string(what) + " on a released " + o->cls->name + " object " + describe(object));
  return *o;
}

// Only a null handle is a reported error with a null result; an unknown or released one is fatal
// through use.
Object* Runtime::Impl::serviceObject(HostObject object, const char* service) {
  if (!object) {
    error(std::string("\"") + service + "\" was called with a null object");
    return nullptr;
  }
  return &use(object, service);
}

Object* Runtime::Impl::serviceObject(HostObject object, const char* service, ClassDef::Kind kind) {
  Object* o = serviceObject(object, service);
  if (o && o->cls->kind != kind) {
    error(std::string("\"") + service + "\" was called with a " + o->cls->name + " object " + describe(object));
    return nullptr;
  }
  return o;
}

// The handle is the address of the header, so the record has to be reached through the offset.
void* Runtime::Impl::instance(const Object& o) const {
  return reinterpret_cast<char*>(o.address) + o.cls->dataOffset();
}

// Locking is allowed during the release, provided that the lock is given back before the teardown
// ends.
void Runtime::Impl::lock(Object& o, const char* what) {
  if (o.life == Object::Life::Released)
    fatal(std::string(what) + ": lock on a released " + o.cls->name + " object " + describe(o.address));
  ++o.locks;
}

void Runtime::Impl::unlock(Object& o, const char* what) {
  if (o.life == Object::Life::Released)
    fatal(std::string(what) + ": unlock below zero on a released " + o.cls->name + " object " + describe(o.address));
  if (o.locks == 0)
    fatal(std::string(what) + ": unlock below zero on a " + o.cls->name + " object being released " +
          describe(o.address));
  // Teardown may lock and unlock the object, taking the count from 0 to 1 and back to 0. The test
  // for Live keeps that second zero from starting another release.
  if (--o.locks == 0 && o.life == Object::Life::Live) release(o);
}

void Runtime::Impl::release(Object& o) {
  o.life = Object::Life::Releasing;
  switch (o.cls->kind) {
    case ClassDef::Kind::Control: releaseControl(o); break;
    case ClassDef::Kind::Picture: destroyPicture(o); break;
    case ClassDef::Kind::Graphics: releaseGraphics(o); break;
    case ClassDef::Kind::Window: destroyWindow(o); break;
    case ClassDef::Kind::Class: break;
  }
  // The block is poisoned next, so a lock still held here would refer to a dead object.
  if (o.locks != 0)
    fatal("a lock on a " + o.cls->name + " object " + describe(o.address) + " was kept during its release");
  o.life = Object::Life::Released;
  // Only the state for the kind goes now. The Object itself stays, because its life, class and
  // block size are needed until the block leaves the quarantine.
  o.picture.reset();
  o.graphics.reset();
  o.window.reset();
  o.control.reset();
  poison(o.address, o.blockSize);
  --live;
  quarantine.push_back(o.address);
  // The limit is 65536 blocks: the 65537th release frees the block that was released first, and
  // each later one frees one more.
  if (quarantine.size() > kQuarantineLimit) {
    HostObject oldest = quarantine.front();
    quarantine.pop_front();
    // The size is read before erase destroys the Object that holds it. The entry has to go along
    // with the memory, since the allocator may hand out the same address for a new object.
    auto it = objects.find(oldest);
    freeBlock(oldest, it->second->blockSize);
    objects.erase(it);
  }
}

// ---- The application's side -------------------------------------------------

HostObject Runtime::newObject(const std::string& className) {
  // An unknown class gives null, as running out of memory does.
  const ClassDef* cls = impl_->findClass(className);
  return cls ? impl_->construct(*cls) : nullptr;
}

void Runtime::lock(HostObject object) {
  if (!object) impl_->fatal("lock of a null object");
  Object* o = impl_->find(object);
  // Uses find instead of use, so a released object is left to Impl::lock, which reports it in its
  // own words.
  if (!o) impl_->fatal("lock of an object the host never made " + describe(object));
  impl_->lock(*o, "lock");
}

void Runtime::unlock(HostObject object) {
  if (!object) impl_->fatal("unlock of a null object");
  Object* o = impl_->find(object);
  if (!o) impl_->fatal("unlock of an object the host never made " + describe(object));
  impl_->unlock(*o, "unlock");
}

// Null, unknown and released handles give 0. An object being released can also show 0 while isLive
// is still true.
int Runtime::lockCount(HostObject object) const {
  const Object* o = impl_->find(object);
  return o && o->life != Object::Life::Released ? o->locks : 0;
}

bool Runtime::isLive(HostObject object) const {
  const Object* o = impl_->find(object);
  return o && o->life != Object::Life::Released;
}

// Still answers for a released object in quarantine; the name becomes empty once its entry is
// gone.
std::string Runtime::className(HostObject object) const {
  const Object* o = impl_->find(object);
  return o ? o->cls->name : std::string();
}

size_t Runtime::liveObjects() const { return impl_->live; }

size_t Runtime::liveObjects(const std::string& className) const {
  size_t n = 0;
  // The table holds quarantined objects too, hence the test of life; the overload without a name
  // reads the running count instead.
  for (auto& [address, o] : impl_->objects)
    if (o->life != Object::Life::Released && o->cls->name == className) ++n;
  return n;
}

// The list takes no locks, so a handle in it may be released while the caller walks it.
std::vector<HostObject> Runtime::liveObjectList() const {
  std::vector<HostObject> list;
  for (auto& [address, o] : impl_->objects)
    if (o->life != Object::Life::Released) list.push_back(address);
  return list;
}

size_t Runtime::pluginHeldPictures() const {
  size_t n = 0;
  // Counts by the flag that kvhost_newPicture sets, not by who holds the locks. Objects of other
  // kinds have no picture state, so the pointer is tested first.
  for (auto& [address, o] : impl_->objects)
    if (o->life != Object::Life::Released && o->picture && o->picture->madeForPlugin) ++n;
  return n;
}

void* Runtime::instanceData(HostObject object) const { return impl_->instance(impl_->use(object, "instanceData")); }

}  // namespace host

// ---- The plugin's side --------------------------------------------------------

using host::Runtime;

// The new object comes with one lock, which the plugin gives back through KOVAUnlockObject.
extern "C" HostObject kvhost_PluginNewInstance(const char* className) noexcept {
  Runtime::Impl& h = host::serviceImpl("PluginNewInstance");
  if (!className) {
    h.error("\"PluginNewInstance\" was called without a class name");
    return nullptr;
  }
  const host::ClassDef* cls = h.findClass(className);
  return cls ? h.construct(*cls) : nullptr;
}

extern "C" void kvhost_KOVALockObject(HostObject object) noexcept {
  Runtime::Impl& h = host::serviceImpl("KOVALockObject");
  // Null is ignored without a message here, whereas Runtime::lock treats it as fatal.
  if (!object) return;
  host::Object* o = h.find(object);
  if (!o) h.fatal("KOVALockObject on an object the host never made " + host::describe(object));
  h.lock(*o, "KOVALockObject");
}

extern "C" void kvhost_KOVAUnlockObject(HostObject object) noexcept {
  Runtime::Impl& h = host::serviceImpl("KOVAUnlockObject");
  if (!object) return;
  host::Object* o = h.find(object);
  if (!o) h.fatal("KOVAUnlockObject on an object the host never made " + host::describe(object));
  h.unlock(*o, "KOVAUnlockObject");
}
