// Every call from the plugin into the host goes through here: one cached
// function pointer per service, resolved by name on first use. A service the
// host does not offer is skipped and gives its neutral result (0, false,
// null, 0.0); it is asked for again on the next call. A pointer once found is
// kept for the life of the module.
#pragma once

#include "plugin/host_abi.h"

namespace hostsvc {

// Stores the resolver that every service lookup goes through.
void setResolver(HostResolver resolver);
HostResolver resolver();

double getKVVersion();
bool inRuntime();
void registerClass(ClassRecord* record);
void registerControl(ControlRecord* record);
HostObject newInstance(const char* className);  // caller holds one lock on the result
void lock(HostObject object);                   // null accepted
void unlock(HostObject object);                 // null accepted
void* eventInstance(HostObject control, uintptr_t eventToken);
void* loadObjectMethod(HostObject object, const char* declaration);
bool setPropValueInt(HostObject object, const char* property, int32_t value);
ControlBounds controlBounds(HostObject control);  // zeroed when the service is absent
void ctlPosSet(HostObject control, int32_t selector, int32_t value);
int32_t controlVisible(HostObject control);
int32_t tabPanelVisible(HostObject control);
HostObject controlGraphics(HostObject control);  // caller holds one lock on the result
HDC graphicsDC(HostObject graphics);
PictureDescription lockPictureDescription(HostObject picture);  // zeroed when absent
void unlockPictureDescription(HostObject picture);
void drawPicturePrimitive(HDC dc, HostObject picture, const ControlBounds& rect, int32_t flags);
HostObject pictureGraphics(HostObject picture);                       // caller holds one lock on the result
HostObject newPicture(int32_t width, int32_t height, int32_t depth);  // caller holds one lock

}  // namespace hostsvc
