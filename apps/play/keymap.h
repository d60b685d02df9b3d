// SDL's key codes as the Windows virtual keys the stand-in's keyboard takes.
#pragma once

#include <SDL.h>

namespace play {

// 0 for a key that has no virtual key.
int virtualKeyOf(SDL_Keycode key);

}  // namespace play
