// Memory device contexts: creation from a pool of records, selection of
// bitmaps, text and background colours.
#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/win32.h"

using namespace kv;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC dc) {
  GdiState& g = gdi();
  ++g.dcCreations;
  if (g.failDCCreations > 0) {
    --g.failDCCreations;
    return nullptr;
  }
  if (dc && !findDC(dc)) return nullptr;
  return dcHandle(g.dcs.add(g.stockBitmap));
}

// The stock bitmap is shared by every DC and never deleted, so it is known
// by its handle and needs no lookup: every DC starts and ends with it. Any
// other bitmap a DC holds is live (a selected bitmap cannot be deleted), so
// it needs no check either.

BOOL WINAPI DeleteDC(HDC dc) {
  GdiState& g = gdi();
  uint32_t slot;
  if (!g.dcs.slotOf(handleValue(dc), &slot)) return FALSE;
  const uintptr_t bitmap = g.dcs.at(slot).bitmap;
  if (bitmap != g.stockBitmap) g.bitmaps.held(bitmap).selectedInto = 0;
  g.dcs.removeAt(slot);
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  GdiState& g = gdi();
  DeviceContext* record = findDC(dc);
  if (!record) return nullptr;
  const uintptr_t next = handleValue(object), previous = record->bitmap;
  if (next == g.stockBitmap) {
    if (previous != next) {
      g.bitmaps.held(previous).selectedInto = 0;
      record->bitmap = next;
    }
    return bitmapHandle(previous);
  }
  Bitmap* b = g.bitmaps.find(next);
  if (!b) return nullptr;
  if (previous == next) return object;
  // A bitmap lives in one DC at a time; only the stock bitmap is shared.
  if (b->selectedInto) return nullptr;
  if (previous != g.stockBitmap) g.bitmaps.held(previous).selectedInto = 0;
  b->selectedInto = handleValue(dc);
  record->bitmap = next;
  return bitmapHandle(previous);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  DeviceContext* record = findDC(dc);
  if (!record) return CLR_INVALID;
  const COLORREF previous = record->background;
  record->background = color;
  return previous;
}

COLORREF WINAPI GetBkColor(HDC dc) {
  const DeviceContext* record = findDC(dc);
  return record ? record->background : CLR_INVALID;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
  DeviceContext* record = findDC(dc);
  if (!record) return CLR_INVALID;
  const COLORREF previous = record->text;
  record->text = color;
  return previous;
}

COLORREF WINAPI GetTextColor(HDC dc) {
  const DeviceContext* record = findDC(dc);
  return record ? record->text : CLR_INVALID;
}

BOOL WINAPI GdiFlush(void) { return TRUE; }

int kvLiveDCs(void) { return gdi().dcs.live(); }

void kvFailDCCreations(int n) { gdi().failDCCreations = n > 0 ? n : 0; }

uint64_t kvDCCreations(void) { return gdi().dcCreations; }

}  // extern "C"
