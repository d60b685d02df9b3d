// The runtime's life: the one current instance, its settings, its errors,
// and the order in which everything goes at the end.

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include "host/host_impl.h"

namespace host {
namespace {

// Set as the last step of the constructor and cleared as the last step of the destructor, so
// plugin code that runs during the teardown still reaches its host.
Runtime* gCurrent = nullptr;

}  // namespace

Runtime::Impl::Impl(Settings s) : settings(std::move(s)), nextToken(0x4B560001) {
  // The built-in classes carry a class record and no control record, so the same accessors serve
  // them and registered classes alike.
  pictureClass = {ClassDef::Kind::Picture, "Picture", &gPictureRecord, nullptr};
  graphicsClass = {ClassDef::Kind::Graphics, "Graphics", &gGraphicsRecord, nullptr};
  windowClass = {ClassDef::Kind::Window, "Window", &gWindowRecord, nullptr};
}

// For mistakes the host can carry on after: the message is printed and kept for hostErrors().
void Runtime::Impl::error(const std::string& message) {
  fprintf(stderr, "host error: %s\n", message.c_str());
  errors.push_back(message);
}

void Runtime::Impl::fatal(const std::string& message) const { fatalError(message); }

void fatalError(const std::string& message) {
  fprintf(stderr, "host error: %s\n", message.c_str());
  // Flushed before abort(), which runs no destructors and need not flush streams.
  fflush(stderr);
  abort();
}

std::string describe(HostObject object) {
  char text[32];
  // Not %p, whose form differs between C libraries.
  snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
  return text;
}

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// For entries that are not services by name; unlike serviceImpl it counts nothing.
Runtime::Impl& currentImpl() {
  if (!gCurrent) fatalError("the plugin called the host while no host runtime exists");
  return gCurrent->impl();
}

Runtime::Impl& serviceImpl(const char* name) {
  if (!gCurrent) fatalError(std::string("service \"") + name + "\" called while no host runtime exists");
  Runtime::Impl& impl = gCurrent->impl();
  ++impl.calls[name];
  return impl;
}

Runtime::Runtime(Settings settings) {
  // Tested before anything is allocated or replaced, so the message comes while the first runtime
  // is still intact.
  if (gCurrent) fatalError("a second host::Runtime was made while one is alive");
  impl_ = new Impl(std::move(settings));
  gCurrent = this;
}

Runtime::~Runtime() {
  Impl& h = *impl_;
  // Controls first, while everything they hold is still alive.
  std::vector<HostObject> windows, controls;
  // Addresses are gathered first, because closing a control can change the object table during the
  // walk. For the same reason each one is tested with isLive again before its turn.
  for (auto& [address, o] : h.objects) {
    if (o->life != Object::Life::Live) continue;
    if (o->window) windows.push_back(address);
    if (o->control) controls.push_back(address);
  }
  for (HostObject w : windows)
    if (isLive(w)) closeWindow(w);
  for (HostObject c : controls)
    if (isLive(c)) h.closeControl(*h.find(c));
  h.handlers.clear();
  // Queued actions are destroyed without being run, and before the module is closed.
  h.actions.clear();
  std::vector<Object*> owners;
  for (auto& [address, o] : h.objects)
    if (o->life != Object::Life::Released && (o->picture || o->window)) owners.push_back(o.get());
  for (Object* o : owners) {
    if (o->picture) h.destroyPicture(*o);
    if (o->window) h.destroyWindow(*o);
  }
  if (h.module) closeModule(h.module);
  // Instance memory is freed after the module has closed, so it still exists while the module
  // unloads.
  for (auto& [address, o] : h.objects) freeBlock(address, o->blockSize);
  // Comes after the windows are destroyed, since a window class cannot be unregistered while a
  // window of it exists.
  if (h.windowClassRegistered) UnregisterClassA(kWindowClassName, nullptr);
  delete impl_;
  gCurrent = nullptr;
}

Runtime& Runtime::current() {
  if (!gCurrent) fatalError("no host runtime exists");
  return *gCurrent;
}

Settings& Runtime::settings() { return impl_->settings; }

const std::vector<std::string>& Runtime::hostErrors() const { return impl_->errors; }
void Runtime::clearHostErrors() { impl_->errors.clear(); }

int Runtime::ownedGdiObjects() const { return impl_->ownedGdi; }
int Runtime::ownedDCs() const { return impl_->ownedDCs; }

}  // namespace host
