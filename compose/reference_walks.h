// The reference composition: the walks as the composition is defined, plain,
// every sprite decided and drawn whole, nothing kept from one frame to the
// next. The fast paths (compose.h) must give its frames, its copies to the
// window and its events; the tests run every scene both ways.
#pragma once

struct SurfaceData;

// One composition by the reference walks; the buffers must exist.
// 1. classify every sprite (a sprite that lost its picture shows its last
//    one until that is erased: it is erased once);
// 2. every changed sprite that was on screen is to be erased;
// 3. a sprite on screen whose drawn rectangle an erasure cuts is changed;
// 4. in list order, a sprite on screen that is new there, erased or changed
//    is marked, and so is one over a marked sprite of lower priority (the
//    list ascends in priority, so one walk spreads the marks);
// 5. erase, 6. draw the marked sprites in list order, 7. flush.
void composeByReference(SurfaceData* surface);
// Whether every composition takes the reference walks: at first, when the
// environment variable KV_REFERENCE_COMPOSE is 1 (read once, before the
// first composition); a test may switch it.
void setComposeReference(bool enabled);
bool composeReference();
