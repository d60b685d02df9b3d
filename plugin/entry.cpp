// The module's one export: keep the resolver, announce the interface
// version, apply the host-version gate, register both classes.

#include "plugin/class_records.h"
#include "plugin/host_services.h"

namespace {

constexpr int32_t kInterfaceVersion = 9;

// A version that does not compare (NaN) fails both thresholds.
bool versionGatePasses() {
  if (hostsvc::getKVVersion() >= 2007.04) return true;
  if (hostsvc::inRuntime()) return false;
  return hostsvc::getKVVersion() >= 5.9;
}

}  // namespace

extern "C" KV_PLUGIN_EXPORT void KOVAPluginMain(HostResolver resolver) {
  hostsvc::setResolver(resolver);
  if (resolver) {
    if (auto announce = reinterpret_cast<RegisterPluginVersionFn>(resolver("RegisterPluginVersion")))
      announce(kInterfaceVersion);
  }
  if (!versionGatePasses()) return;
  hostsvc::registerClass(&gSpriteClass);
  hostsvc::registerControl(&gSurfaceControl);
}
