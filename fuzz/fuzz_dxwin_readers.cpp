// Feeds arbitrary bytes to the readers of platform/win: the first byte picks the reader (dialog
// template, menu template, DIB, script text, icon image), the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/win/user/user_internal.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

BOOL QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void Dialog(const uint8_t* p, size_t n) {
  dxwin::detail::DialogTemplate t;
  std::string error;
  if (!dxwin::detail::ParseDialogTemplate(p, n, &t, &error)) return;
  // A template that parses is also made into a dialog; the Indirect call reads up to 64 KB, so
  // it gets the bytes in a buffer of that size.
  if (t.items.size() > 32) return;
  std::vector<uint8_t> padded(65536, 0);
  std::memcpy(padded.data(), p, std::min<size_t>(n, padded.size()));
  HWND dlg = CreateDialogIndirectParam(0, padded.data(), 0, QuietProc, 0);
  if (dlg) DestroyWindow(dlg);
  dxwin::ResetUser();
  dxwin::ResetGdi();
}

void Menu(const uint8_t* p, size_t n) {
  std::string error;
  if (HMENU m = dxwin::detail::MenuFromTemplate(p, n, &error)) DestroyMenu(m);
}

void Dib(const uint8_t* p, size_t n) {
  if (n < 2) return;
  size_t headerSize = std::min<size_t>(size_t(p[0]) | (size_t(p[1]) << 8), n - 2);
  dxwin::detail::Surface s;
  std::string error;
  dxwin::detail::DecodeDib(p + 2, headerSize, p + 2 + headerSize, n - 2 - headerSize,
                           DIB_RGB_COLORS, &s, &error);
}

void Icon(const uint8_t* p, size_t n) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 64);
  HGDIOBJ old = SelectObject(dc, bitmap);
  dxwin::detail::DrawIconImage(dc, 4, 4, p, n);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void Script(const uint8_t* p, size_t n) {
  std::string error;
  dxwin::ScriptLoad(std::string_view(reinterpret_cast<const char*>(p), n), &error);
  dxwin::ScriptClear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 5) {
    case 0: Dialog(data + 1, size - 1); break;
    case 1: Menu(data + 1, size - 1); break;
    case 2: Dib(data + 1, size - 1); break;
    case 4: Icon(data + 1, size - 1); break;
    default: Script(data + 1, size - 1); break;
  }
  return 0;
}
