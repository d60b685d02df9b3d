// Loading the plugin module and the resolver through which it finds every
// service by name.

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "host/host_impl.h"

namespace host {
namespace {

// Opens a plugin library from a list of folders, finds its KOVAPluginMain and hands it
// kvhost_resolve, through which the plugin asks for the host's functions. The resolver counts each
// named request, checks the names that the settings withhold and then searches a fixed table. load
// and loadEntry both end by calling the entry point, so requests can reach the resolver before
// either has returned. The module handle, the last error and the counts live in the runtime's
// Impl, where the query methods read them.
struct Service {
  const char* name;
  void* address;
};

// Drops the function's type so that one table can hold every signature. The plugin has to cast the
// address back to the exact type before it calls.
template <class F>
void* address(F* f) {
  return reinterpret_cast<void*>(f);
}

const Service kServices[] = {
    {"RegisterPluginVersion", address(kvhost_RegisterPluginVersion)},
    {"KOVAGetKVVersion", address(kvhost_KOVAGetKVVersion)},
    {"KOVAinRuntime", address(kvhost_KOVAinRuntime)},
    {"PluginRegisterClass", address(kvhost_PluginRegisterClass)},
    {"PluginRegisterControl", address(kvhost_PluginRegisterControl)},
    {"PluginNewInstance", address(kvhost_PluginNewInstance)},
    {"KOVALockObject", address(kvhost_KOVALockObject)},
    {"KOVAUnlockObject", address(kvhost_KOVAUnlockObject)},
    {"GetEventInstance", address(kvhost_GetEventInstance)},
    {"KOVALoadObjectMethod", address(kvhost_KOVALoadObjectMethod)},
    {"KOVASetPropValueInt", address(kvhost_KOVASetPropValueInt)},
    {"GetControlBounds", address(kvhost_GetControlBounds)},
    {"ctlPosSetter", address(kvhost_ctlPosSetter)},
    {"GetControlVisible", address(kvhost_GetControlVisible)},
    {"GetTabPanelVisible", address(kvhost_GetTabPanelVisible)},
    {"KOVAGetControlGraphics", address(kvhost_KOVAGetControlGraphics)},
    {"KOVAGraphicsDC", address(kvhost_KOVAGraphicsDC)},
    {"lockPictureDescription", address(kvhost_lockPictureDescription)},
    {"unlockPictureDescription", address(kvhost_unlockPictureDescription)},
    {"drawPicturePrimitive", address(kvhost_drawPicturePrimitive)},
    {"pluginPictureGraphicsGetter", address(kvhost_pluginPictureGraphicsGetter)},
    {"newPicture", address(kvhost_newPicture)},
};

extern "C" void* kvhost_resolve(const char* serviceName) {
  Runtime::Impl& h = currentImpl();
  if (!serviceName) {
    h.error("the resolver was asked for a service without a name");
    return nullptr;
  }
  // Counted before the checks below, so resolverRequests also reports names that are withheld or
  // unknown.
  ++h.requests[serviceName];
  // The plugin gets the same null as for an unknown name and cannot tell the two apart.
  if (h.settings.withheld.count(serviceName)) return nullptr;
  for (const Service& s : kServices)
    if (strcmp(s.name, serviceName) == 0) return s.address;
  return nullptr;
}

#ifdef _WIN32
constexpr const char* kModuleSuffix = ".dll";

std::string executableFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  // On a path too long for the buffer the call returns the buffer's size, so n >= sizeof(path)
  // means a cut path.
  if (n == 0 || n >= sizeof(path)) return ".";
  const char* slash = strrchr(path, '\\');
  return slash ? std::string(path, size_t(slash - path)) : std::string(".");
}

void* openModule(const std::string& path, std::string& why) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) why = path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}

void* moduleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
constexpr const char* kModuleSuffix = ".so";

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator; one byte is kept back for the one added below.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  const char* slash = strrchr(path, '/');
  return slash ? std::string(path, size_t(slash - path)) : std::string(".");
}

void* openModule(const std::string& path, std::string& why) {
  // RTLD_NOW makes an unresolved function fail here, with a reason to report, instead of at its
  // first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* text = dlerror();
    why = text ? text : path;
  }
  return module;
}

void* moduleSymbol(void* module, const char* name) { return dlsym(module, name); }
#endif

#ifdef _WIN32
constexpr char kPathSeparator = ';';
#else
constexpr char kPathSeparator = ':';
#endif

// The folders of a search path as the system writes one (empty ones left out).
std::vector<std::string> splitPath(const std::string& text) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kPathSeparator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) folders.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::string joinPath(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += (text.empty() ? "" : std::string(1, kPathSeparator)) + folder;
  return text;
}

}  // namespace

void closeModule(void* module) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(module));
#else
  dlclose(module);
#endif
}

bool Runtime::load(const std::string& moduleName) {
  Impl& h = *impl_;
  if (h.module) {
    h.lastError = "a module is already loaded";
    return false;
  }
  std::vector<std::string> folders = h.settings.modulePath;
  const char* const fromEnvironment = getenv(kModulePathVariable);
  const std::vector<std::string> environment = splitPath(fromEnvironment ? fromEnvironment : "");
  folders.insert(folders.end(), environment.begin(), environment.end());
  const bool fallback = folders.empty();
  if (fallback) folders.push_back(executableFolder());
  std::string reasons;
  void* module = nullptr;
  for (const std::string& folder : folders) {
    std::string why;
    module = openModule(folder + "/" + moduleName + kModuleSuffix, why);
    if (module) break;
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (!module) {
    h.lastError = "cannot load " + moduleName + " from the module path of the settings (" +
                  (h.settings.modulePath.empty() ? std::string("empty") : joinPath(h.settings.modulePath)) + ") and " +
                  kModulePathVariable + " (" +
                  (fromEnvironment ? "\"" + std::string(fromEnvironment) + "\"" : std::string("not set")) + ")" +
                  (fallback ? ", so from the folder of the executable, " + folders[0] : std::string()) + ": " + reasons;
    return false;
  }
  auto entry = reinterpret_cast<KOVAPluginMainFn>(moduleSymbol(module, "KOVAPluginMain"));
  if (!entry) {
    h.lastError = moduleName + " has no KOVAPluginMain";
    closeModule(module);
    return false;
  }
  h.module = module;
  h.lastError.clear();
  entry(kvhost_resolve);
  return true;
}

// For an entry point that is already in the process. It leaves h.module alone, so it neither
// blocks a later load nor is blocked by an earlier one.
void Runtime::loadEntry(KOVAPluginMainFn entry) {
  if (!entry) impl_->fatal("loadEntry without an entry point");
  entry(kvhost_resolve);
}

const std::string& Runtime::lastError() const { return impl_->lastError; }

const std::vector<int32_t>& Runtime::announcedVersions() const { return impl_->versions; }

int Runtime::resolverRequests(const std::string& serviceName) const {
  auto it = impl_->requests.find(serviceName);
  // Looks up with find, since operator[] would add an entry for each name asked about.
  return it == impl_->requests.end() ? 0 : it->second;
}

int Runtime::serviceCalls(const std::string& serviceName) const {
  int n = 0;
  // Adds up all entries whose key equals the name instead of stopping at the first.
  for (const auto& [name, count] : impl_->calls)
    if (serviceName == name) n += count;
  return n;
}

void Runtime::resetServiceCalls() { impl_->calls.clear(); }

}  // namespace host
