// The key codes that SpriteSurface's KeyTest takes, by name, for
// applications of our host runtime:
//
//   if (rt.call(surface, "KeyTest", {host::KeyLeft})) ...
//
// They are the host's own key codes (0 to 126), not Windows virtual keys:
// the plugin turns the Windows keyboard state into them through its key
// table. Each name is the code that one Windows key sets; where the table
// lets one key set two codes (Insert, Enter, Numpad 0, Page Down, the minus
// key), the name is the code listed here and docs/reference.md gives the
// others. No key sets a code for Page Up. A test checks every entry against
// the plugin's own table.
#pragma once

#include <stdint.h>

namespace host {

// X(name, host key code, Windows virtual key, the key as written on it)
// clang-format off
#define KV_HOST_KEY_CODES(X)                                                                                  \
  X(KeyA, 0, 0x41, "A") X(KeyS, 1, 0x53, "S") X(KeyD, 2, 0x44, "D") X(KeyF, 3, 0x46, "F")                    \
  X(KeyH, 4, 0x48, "H") X(KeyG, 5, 0x47, "G") X(KeyZ, 6, 0x5A, "Z") X(KeyX, 7, 0x58, "X")                    \
  X(KeyC, 8, 0x43, "C") X(KeyV, 9, 0x56, "V") X(KeyB, 11, 0x42, "B") X(KeyQ, 12, 0x51, "Q")                  \
  X(KeyW, 13, 0x57, "W") X(KeyE, 14, 0x45, "E") X(KeyR, 15, 0x52, "R") X(KeyY, 16, 0x59, "Y")                \
  X(KeyT, 17, 0x54, "T") X(Key1, 18, 0x31, "1") X(Key2, 19, 0x32, "2") X(Key3, 20, 0x33, "3")                \
  X(Key4, 21, 0x34, "4") X(Key6, 22, 0x36, "6") X(Key5, 23, 0x35, "5") X(KeyEquals, 24, 0xBB, "=")           \
  X(Key9, 25, 0x39, "9") X(Key7, 26, 0x37, "7") X(KeyMinus, 27, 0xBD, "-") X(Key8, 28, 0x38, "8")            \
  X(Key0, 29, 0x30, "0") X(KeyRightBracket, 30, 0xDD, "]") X(KeyO, 31, 0x4F, "O") X(KeyU, 32, 0x55, "U")     \
  X(KeyLeftBracket, 33, 0xDB, "[") X(KeyI, 34, 0x49, "I") X(KeyP, 35, 0x50, "P")                             \
  X(KeyEnter, 36, 0x0D, "Enter") X(KeyL, 37, 0x4C, "L") X(KeyJ, 38, 0x4A, "J") X(KeyQuote, 39, 0xDE, "'")    \
  X(KeyK, 40, 0x4B, "K") X(KeySemicolon, 41, 0xBA, ";") X(KeyBackslash, 42, 0xDC, "\\")                      \
  X(KeyComma, 43, 0xBC, ",") X(KeySlash, 44, 0xBF, "/") X(KeyN, 45, 0x4E, "N") X(KeyM, 46, 0x4D, "M")        \
  X(KeyPeriod, 47, 0xBE, ".") X(KeyTab, 48, 0x09, "Tab") X(KeySpace, 49, 0x20, "Space")                      \
  X(KeyBackspace, 51, 0x08, "Backspace") X(KeyEscape, 53, 0x1B, "Esc") X(KeyShift, 56, 0x10, "Shift")        \
  X(KeyCapsLock, 57, 0x14, "Caps Lock") X(KeyAlt, 58, 0x12, "Alt") X(KeyControl, 59, 0x11, "Ctrl")           \
  X(KeyNumpadDecimal, 65, 0x6E, "Numpad .") X(KeyNumpadMultiply, 67, 0x6A, "Numpad *")                       \
  X(KeyNumpadAdd, 69, 0x6B, "Numpad +") X(KeyNumLock, 71, 0x90, "Num Lock")                                  \
  X(KeyNumpadDivide, 75, 0x6F, "Numpad /") X(KeyNumpadSubtract, 78, 0x6D, "Numpad -")                        \
  X(KeyNumpad0, 82, 0x60, "Numpad 0") X(KeyNumpad1, 83, 0x61, "Numpad 1") X(KeyNumpad2, 84, 0x62, "Numpad 2") \
  X(KeyNumpad3, 85, 0x63, "Numpad 3") X(KeyNumpad4, 86, 0x64, "Numpad 4") X(KeyNumpad5, 87, 0x65, "Numpad 5") \
  X(KeyNumpad6, 88, 0x66, "Numpad 6") X(KeyNumpad7, 89, 0x67, "Numpad 7") X(KeyNumpad8, 91, 0x68, "Numpad 8") \
  X(KeyNumpad9, 92, 0x69, "Numpad 9") X(KeyF5, 96, 0x74, "F5") X(KeyF6, 97, 0x75, "F6") X(KeyF7, 98, 0x76, "F7") \
  X(KeyF3, 99, 0x72, "F3") X(KeyF8, 100, 0x77, "F8") X(KeyF9, 101, 0x78, "F9") X(KeyF11, 103, 0x7A, "F11")   \
  X(KeyF13, 105, 0x7C, "F13") X(KeyF14, 107, 0x7D, "F14") X(KeyF10, 109, 0x79, "F10")                        \
  X(KeyF12, 111, 0x7B, "F12") X(KeyF15, 113, 0x7E, "F15") X(KeyInsert, 114, 0x2D, "Insert")                  \
  X(KeyHome, 115, 0x24, "Home") X(KeyDelete, 117, 0x2E, "Delete") X(KeyF4, 118, 0x73, "F4")                  \
  X(KeyEnd, 119, 0x23, "End") X(KeyF2, 120, 0x71, "F2") X(KeyPageDown, 121, 0x22, "Page Down")               \
  X(KeyF1, 122, 0x70, "F1") X(KeyLeft, 123, 0x25, "Left arrow") X(KeyRight, 124, 0x27, "Right arrow")        \
  X(KeyDown, 125, 0x28, "Down arrow") X(KeyUp, 126, 0x26, "Up arrow")
// clang-format on

#define KV_HOST_KEY_CONSTANT(name, code, virtualKey, label) inline constexpr int32_t name = code;
KV_HOST_KEY_CODES(KV_HOST_KEY_CONSTANT)
#undef KV_HOST_KEY_CONSTANT

// The same names as a table, in order of code: for programs that list or
// test them.
struct KeyCodeName {
  const char* name;    // "KeyLeft"
  int32_t code;        // what KeyTest takes
  uint8_t virtualKey;  // the Windows key that sets it
  const char* label;   // "Left arrow"
};

#define KV_HOST_KEY_ENTRY(name, code, virtualKey, label) {#name, code, virtualKey, label},
inline constexpr KeyCodeName kKeyCodeNames[] = {KV_HOST_KEY_CODES(KV_HOST_KEY_ENTRY)};
#undef KV_HOST_KEY_ENTRY

}  // namespace host
