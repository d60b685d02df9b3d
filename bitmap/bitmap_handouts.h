// The image cache's epoch, kept with the bitmaps: the count of its calls
// that hand a sprite a bitmap, on every surface. A sprite gets a bitmap only
// so, so while the count stands no sprite has gained a bitmap or taken
// another one (a collision pass keeps the sizes it read until then).
#pragma once

#include <stdint.h>

extern uint64_t gBitmapHandouts;
