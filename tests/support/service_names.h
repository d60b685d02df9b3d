// The names under which a host offers its services to the plugin, written
// out here (not read from the plugin) so that the tests check against them.
#pragma once

namespace kvtest {

// clang-format off
inline constexpr const char* kHostServiceNames[] = {
    "RegisterPluginVersion", "KOVAGetKVVersion", "KOVAinRuntime", "PluginRegisterClass",
    "PluginRegisterControl", "PluginNewInstance", "KOVALockObject", "KOVAUnlockObject",
    "GetEventInstance", "KOVALoadObjectMethod", "KOVASetPropValueInt", "GetControlBounds",
    "ctlPosSetter", "GetControlVisible", "GetTabPanelVisible", "KOVAGetControlGraphics",
    "KOVAGraphicsDC", "lockPictureDescription", "unlockPictureDescription",
    "drawPicturePrimitive", "pluginPictureGraphicsGetter", "newPicture"};
// clang-format on

}  // namespace kvtest
