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
  DeviceContext record;
  record.bitmap = g.stockBitmap;
  return dcHandle(g.dcs.add(std::move(record)));
}

BOOL WINAPI DeleteDC(HDC dc) {
  GdiState& g = gdi();
  DeviceContext* record = findDC(dc);
  if (!record) return FALSE;
  Bitmap* b = g.bitmaps.find(record->bitmap);
  if (b && !b->stock) b->selectedInto = 0;
  return g.dcs.remove(handleValue(dc));
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  GdiState& g = gdi();
  DeviceContext* record = findDC(dc);
  Bitmap* b = findBitmap(object);
  if (!record || !b) return nullptr;
  const uintptr_t previous = record->bitmap;
  const uintptr_t next = handleValue(object);
  if (previous == next) return object;
  // A bitmap lives in one DC at a time; only the stock bitmap is shared.
  if (b->selectedInto) return nullptr;
  Bitmap* old = g.bitmaps.find(previous);
  if (old && !old->stock) old->selectedInto = 0;
  if (!b->stock) b->selectedInto = handleValue(dc);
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
