// The Sprite class: its accessors and method, filled into gSpriteClass
// (plugin/class_records.h), which the entry point hands the host.
#pragma once

#include "plugin/class_records.h"

// As the host calls them: X, Y and Priority are read and written by the host
// in the record (Priority's setter also moves the sprite to its place in the
// list); Group tells the collision manager; Image locks the new picture
// before it unlocks the old one and holds one lock on it until replaced or
// closed; ScreenX and ScreenY read and write X and Y less the surface's
// scroll. Close takes the sprite off its surface (erasing it, giving back the
// surface's lock on the sprite) and drops its picture; the object stays the
// caller's. None of them runs application code, so none calls back.
