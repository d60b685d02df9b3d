/*
 * Translates a key in two ways: runs of keys that are consecutive on both sides are computed by
 * offset, and the remaining ones are searched for in a small table. The table may give several
 * keys one code, as both Shift keys and both Enter keys do, so the result cannot be turned back
 * into the SDL key.
 */
#include "apps/play/keymap.h"

namespace play {
namespace {

struct Pair {
  SDL_Keycode key;
  int vk;
};

constexpr Pair kKeys[] = {
    {SDLK_LEFT, 0x25},        {SDLK_UP, 0x26},        {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},
    {SDLK_SPACE, 0x20},       {SDLK_RETURN, 0x0D},    {SDLK_ESCAPE, 0x1B},       {SDLK_TAB, 0x09},
    {SDLK_BACKSPACE, 0x08},   {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10},       {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},       {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},         {SDLK_CAPSLOCK, 0x14},
    {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},  {SDLK_END, 0x23},          {SDLK_HOME, 0x24},
    {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},     {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E},    {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_KP_ENTER, 0x0D},    {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},       {SDLK_PERIOD, 0xBE},    {SDLK_SLASH, 0xBF},        {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

}  // namespace

int virtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  // F1 to F12 and F13 to F15 are separate runs in SDL but one run of virtual keys, 0x70 to 0x7E.
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  if (key >= SDLK_F13 && key <= SDLK_F15) return 0x7C + (key - SDLK_F13);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
  // SDL puts keypad 0 after 9, while its virtual key comes before that of 1, so it cannot share
  // the offset above.
  if (key == SDLK_KP_0) return 0x60;
  for (const Pair& p : kKeys)
    if (p.key == key) return p.vk;
  return 0;
}

}  // namespace play
