// The contract between the host and the plugin: the definition records that
// the plugin hands over at registration, the records the two exchange, and
// the C signatures of every call across the boundary. Both sides include it.
//
// Every record is a sequence of machine words ("Word": 32 bits on i686, the
// product's own width; 64 bits on x86-64, where the field order stays and
// offsets come from offsetof). Strings are NUL-terminated, static, 8-bit.
// All calls are plain C calls with the object first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

#ifdef _WIN32
#define KV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

typedef struct HostObjectBlock* HostObject;  // instance record at (char*)obj + dataOffset
typedef uintptr_t Word;

extern "C" {
typedef void* (*HostResolver)(const char* serviceName);

// Lifecycle callbacks of a class or control.
typedef void (*ConstructCallback)(HostObject object);
typedef void (*OpenCallback)(HostObject control);
typedef void (*CloseCallback)(HostObject control);
typedef void (*RedrawCallback)(HostObject control, HostObject graphics);

// Custom accessors; `param` is the entry's word 6, passed through unchanged.
typedef intptr_t (*PropertyGetter)(HostObject object, intptr_t param);
typedef void (*PropertySetter)(HostObject object, intptr_t param, intptr_t value);

// Event handlers as the plugin calls them (the control always first).
typedef void (*NextFrameHandler)(HostObject control);
typedef void (*PaintTileHandler)(HostObject control, HostObject graphics, int32_t column, int32_t row);
typedef void (*CollisionHandler)(HostObject control, HostObject s1, HostObject s2);

// "FillRect( x as integer, y as integer, w as integer, h as integer)" of a graphics object.
typedef void (*FillRectMethod)(HostObject graphics, int32_t x, int32_t y, int32_t w, int32_t h);
}

// Getter or setter word that tells the host to read or write the field at
// byte offset `param` of the instance record itself.
inline constexpr Word StandardAccessor = ~Word(0);

struct PropertyEntry {
  const char* groupName;  // "Behavior", "Appearance" or null
  const char* name;
  const char* type;  // "Integer", "Boolean" or "Picture"
  Word flags;        // 0 or 2
  Word getter;       // a PropertyGetter, or StandardAccessor
  Word setter;       // a PropertySetter, or StandardAccessor
  intptr_t param;    // field offset (standard accessor) or accessor parameter
  Word reserved[3];
};

struct MethodEntry {
  void* function;  // called as function(object, declared arguments...)
  Word reserved1;
  const char* declaration;  // e.g. "Scroll(dx as Integer, dy as Integer)"
  Word reserved3;
};

struct EventEntry {
  const char* declaration;  // e.g. "NextFrame()"
  Word eventToken;          // host-use: names the event to "GetEventInstance"
};

struct CallbackTable {
  ConstructCallback constructCallback;  // slot 0
  Word reserved1;
  RedrawCallback redrawCallback;  // slot 2
  Word reserved3[6];
  OpenCallback openCallback;    // slot 9
  CloseCallback closeCallback;  // slot 10
  Word reserved11[17];
};

// The record of a non-visual class.
struct ClassRecord {
  Word version;  // 9
  const char* name;
  Word reserved2;
  Word dataSize;    // bytes of instance record in each object
  Word dataOffset;  // host-use: where the instance record lies inside an object
  ConstructCallback constructCallback;
  Word reserved6;
  PropertyEntry* properties;
  Word propertyCount;
  MethodEntry* methods;
  Word methodCount;
  Word reserved11[12];
};

// The record of a control class.
struct ControlRecord {
  Word version;  // 9
  const char* name;
  Word dataSize;
  Word hostWord3;       // 0
  Word hostNumbers[4];  // 188, 189, 256, 192: the host's
  PropertyEntry* properties;
  Word propertyCount;
  MethodEntry* methods;
  Word methodCount;
  EventEntry* events;
  Word eventCount;
  CallbackTable* callbacks;
  Word dataOffset;  // host-use
  Word reserved16[7];
};

// A control's rectangle in the coordinates of its window's graphics; also the
// rectangle layout of "drawPicturePrimitive".
struct ControlBounds {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// What "lockPictureDescription" fills: width at byte 8, height at byte 12;
// the other words are the host's.
struct PictureDescription {
  int32_t kind;
  int32_t depth;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t reserved;
};

// The instance record of `object` for a class whose record holds `dataOffset`
// now (the host may write it at any time before the call).
template <class T>
inline T* instanceDataOf(HostObject object, Word dataOffset) {
  return object ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + dataOffset) : nullptr;
}

// The host services, by the names under which the host offers them.
extern "C" {
typedef void (*RegisterPluginVersionFn)(int32_t version);
typedef double (*KOVAGetKVVersionFn)(void);
typedef bool (*KOVAinRuntimeFn)(void);
typedef void (*PluginRegisterClassFn)(ClassRecord* record);
typedef void (*PluginRegisterControlFn)(ControlRecord* record);
typedef HostObject (*PluginNewInstanceFn)(const char* className);  // caller holds one lock
typedef void (*KOVALockObjectFn)(HostObject object);               // null accepted
typedef void (*KOVAUnlockObjectFn)(HostObject object);             // null accepted
typedef void* (*GetEventInstanceFn)(HostObject control, uintptr_t eventToken);
typedef void* (*KOVALoadObjectMethodFn)(HostObject object, const char* declaration);
typedef bool (*KOVASetPropValueIntFn)(HostObject object, const char* property, int32_t value);
typedef void (*GetControlBoundsFn)(HostObject control, ControlBounds* out);
typedef void (*ctlPosSetterFn)(HostObject control, int32_t selector, int32_t value);
typedef int32_t (*GetControlVisibleFn)(HostObject control);
typedef int32_t (*GetTabPanelVisibleFn)(HostObject control);
typedef HostObject (*KOVAGetControlGraphicsFn)(HostObject control);  // caller holds one lock
typedef HDC (*KOVAGraphicsDCFn)(HostObject graphics);
typedef void (*lockPictureDescriptionFn)(HostObject picture, PictureDescription* out);
typedef void (*unlockPictureDescriptionFn)(HostObject picture);
typedef void (*drawPicturePrimitiveFn)(HDC dc, HostObject picture, const ControlBounds* rect, int32_t flags);
typedef HostObject (*pluginPictureGraphicsGetterFn)(HostObject picture);           // caller holds one lock
typedef HostObject (*newPictureFn)(int32_t width, int32_t height, int32_t depth);  // caller holds one lock

// The only symbol the plugin module exports.
typedef void (*KOVAPluginMainFn)(HostResolver resolver);
}

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(PropertyEntry) == 10 * 4);
static_assert(sizeof(MethodEntry) == 4 * 4);
static_assert(sizeof(EventEntry) == 2 * 4);
static_assert(sizeof(CallbackTable) == 28 * 4);
static_assert(offsetof(CallbackTable, redrawCallback) == 2 * 4);
static_assert(offsetof(CallbackTable, openCallback) == 9 * 4);
static_assert(offsetof(CallbackTable, closeCallback) == 10 * 4);
static_assert(sizeof(ClassRecord) == 23 * 4);
static_assert(offsetof(ClassRecord, dataSize) == 3 * 4);
static_assert(offsetof(ClassRecord, dataOffset) == 4 * 4);
static_assert(offsetof(ClassRecord, properties) == 7 * 4);
static_assert(offsetof(ClassRecord, methodCount) == 10 * 4);
static_assert(sizeof(ControlRecord) == 23 * 4);
static_assert(offsetof(ControlRecord, properties) == 8 * 4);
static_assert(offsetof(ControlRecord, events) == 12 * 4);
static_assert(offsetof(ControlRecord, callbacks) == 14 * 4);
static_assert(offsetof(ControlRecord, dataOffset) == 15 * 4);
#endif
static_assert(sizeof(ClassRecord) == 23 * sizeof(Word));
static_assert(sizeof(ControlRecord) == 23 * sizeof(Word));
static_assert(sizeof(PropertyEntry) == 10 * sizeof(Word));
static_assert(sizeof(CallbackTable) == 28 * sizeof(Word));
static_assert(sizeof(ControlBounds) == 8);
static_assert(sizeof(PictureDescription) == 24);
static_assert(offsetof(PictureDescription, width) == 8);
static_assert(offsetof(PictureDescription, height) == 12);
