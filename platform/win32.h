// The Win32 subset that the plugin and the host call.
//
// On Windows this is <windows.h>. Everywhere else it declares our own
// stand-in, implemented in libwin32: GDI on memory bitmaps, keyboard and
// mouse state, a per-thread message queue, the tick counter and the debugger
// output. Names, types and constants are the public Win32 ones; the
// behaviour follows GDI on device-independent bitmaps.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The raster operation that leaves the destination as it is, which the
// system's headers give no name.
#ifndef DSTCOPY
#define DSTCOPY 0x00AA0029u
#endif
#else

#include <stddef.h>
#include <stdint.h>

#if defined(KV_PLATFORM_BUILD)
// Gives callers one set of Win32 names on every platform. Outside Windows it defines the integer
// types, opaque handles, constants and structures, then declares the functions with C linkage;
// KV_WINAPI_EXPORT makes them visible only while the library itself is built. Bitmaps are made,
// selected into a memory DC and used through it, and must be selected out before they can be
// deleted. Windows need a registered class first, and messages reach its window procedure.
#define KV_WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define KV_WINAPI_EXPORT
#endif

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits, as is LONG: a plain long has 64 bits on many non-Windows systems and would
// change the layout of the structures below.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
// Wide enough for a pointer, as are LPARAM and LRESULT: WM_CREATE passes the address of a
// CREATESTRUCTA in lParam.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;
typedef uint16_t ATOM;
typedef short SHORT;

// Handles are numbers from a handle table dressed as pointers, so they must never be dereferenced.
// The separate struct names let the compiler refuse an HDC where an HWND is wanted, while bitmaps
// and palettes pass as HGDIOBJ without a cast.
typedef struct KvGdiObject* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HPALETTE;
typedef struct KvDeviceContext* HDC;
typedef struct KvWindow* HWND;
typedef struct KvInstance* HINSTANCE;
typedef void* HANDLE;
typedef struct KvMenu* HMENU;
typedef struct KvIcon* HICON;
typedef struct KvCursor* HCURSOR;
typedef struct KvBrush* HBRUSH;

#define TRUE 1
#define FALSE 0

// Raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCAND 0x008800C6u
#define SRCPAINT 0x00EE0086u
#define NOTSRCCOPY 0x00330008u
// As the `back` of MAKEROP4 it keeps the pixels where the mask is 0: with SRCCOPY as `fore` the
// result is 0xAACC0020.
#define DSTCOPY 0x00AA0029u  // leaves the destination as it is
// The raster operation of MaskBlt: `fore` where the mask is 1, `back` where it is 0.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000u) | (fore))

#define BI_RGB 0
#define DIB_RGB_COLORS 0
// Its top byte is set, so it equals no colour made by RGB.
#define CLR_INVALID 0xFFFFFFFFu
// Red is in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412, the reverse of the 0x00RRGGBB used
// in colour tables. Each part is cut to 8 bits, so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Messages.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_TIMER 0x0113u
// From here to 0x7FFF the numbers belong to the window class; from WM_APP on, to the application.
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// Virtual keys used by name.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// Page Up; VK_NEXT is Page Down.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
// The other function keys follow in order, so F5 is VK_F1 + 4.
#define VK_F1 0x70

// The smallest int. CreateWindowExA hands it on to WM_CREATE unchanged, with no position or size
// worked out.
#define CW_USEDEFAULT ((int)0x80000000)
#define WS_OVERLAPPEDWINDOW 0x00CF0000u

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

// By convention right and bottom lie just outside the rectangle, so the width is right - left.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// RegisterClassA here needs and keeps just lpfnWndProc and lpszClassName.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

// What WM_CREATE's lParam points to.
typedef struct tagCREATESTRUCTA {
  // CreateWindowExA fills this structure by position, so the order of the fields matters: height
  // comes before width and y before x.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;

#pragma pack(push, 2)
// Packing lowers the alignment to 2; the size is 40 bytes either way.
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive for rows stored bottom-up, negative for top-down; 0 is refused.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Colours in the table at 1 and 8 bits; 0 means as many as the depth allows.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
#pragma pack(pop)

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Declared with one entry, but the table runs on past the structure: a full one has 2 entries at
  // 1 bit and 256 at 8 bits.
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // Null for a bitmap from CreateBitmap, whose pixels are not open to the caller.
  LPVOID bmBits;
} BITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  // Red, green and blue masks, filled in at 16 and 32 bits and 0 otherwise.
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

#ifdef __cplusplus
extern "C" {
#endif

// GDI on memory bitmaps.
KV_WINAPI_EXPORT HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                                 HANDLE section, DWORD offset);
KV_WINAPI_EXPORT HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
KV_WINAPI_EXPORT HDC WINAPI CreateCompatibleDC(HDC dc);
// Lets go of the selected bitmap without deleting it; the caller still owns it.
KV_WINAPI_EXPORT BOOL WINAPI DeleteDC(HDC dc);
// Answers the bitmap held before, which callers keep to select back. Null means nothing changed,
// as when another DC holds the bitmap.
KV_WINAPI_EXPORT HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
KV_WINAPI_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object);
KV_WINAPI_EXPORT BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
KV_WINAPI_EXPORT BOOL WINAPI MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy,
                                     HBITMAP mask, int mx, int my, DWORD rop);
KV_WINAPI_EXPORT COLORREF WINAPI GetPixel(HDC dc, int x, int y);
KV_WINAPI_EXPORT COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
KV_WINAPI_EXPORT int WINAPI GetObjectA(HGDIOBJ object, int size, void* out);
KV_WINAPI_EXPORT COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
KV_WINAPI_EXPORT COLORREF WINAPI GetBkColor(HDC dc);
KV_WINAPI_EXPORT COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
KV_WINAPI_EXPORT COLORREF WINAPI GetTextColor(HDC dc);
KV_WINAPI_EXPORT BOOL WINAPI GdiFlush(void);

// Input.
KV_WINAPI_EXPORT BOOL WINAPI GetKeyboardState(PBYTE state);
// Negative while the key is held, otherwise 0; the low bit is never set.
KV_WINAPI_EXPORT SHORT WINAPI GetAsyncKeyState(int virtualKey);

// Windows and messages.
KV_WINAPI_EXPORT ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
KV_WINAPI_EXPORT BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
KV_WINAPI_EXPORT HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                             int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                             LPVOID param);
KV_WINAPI_EXPORT BOOL WINAPI DestroyWindow(HWND window);
KV_WINAPI_EXPORT BOOL WINAPI IsWindow(HWND window);
KV_WINAPI_EXPORT LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KV_WINAPI_EXPORT BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once and answers its result, without going through the queue.
KV_WINAPI_EXPORT LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KV_WINAPI_EXPORT void WINAPI PostQuitMessage(int exitCode);
KV_WINAPI_EXPORT BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
KV_WINAPI_EXPORT BOOL WINAPI TranslateMessage(const MSG* msg);
KV_WINAPI_EXPORT LRESULT WINAPI DispatchMessageA(const MSG* msg);

// System.
KV_WINAPI_EXPORT DWORD WINAPI GetTickCount(void);
KV_WINAPI_EXPORT void WINAPI OutputDebugStringA(LPCSTR text);
KV_WINAPI_EXPORT void WINAPI Sleep(DWORD milliseconds);

#ifdef __cplusplus
}
#endif

#endif  // _WIN32
