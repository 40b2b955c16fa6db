// The pen extension library stand-in (penwin.dll): the pen-event test, the event data and the
// driver's description of the pen, from the scripted user's pen events (dxwin/pen.h).
#include <cstring>

#include "dxwin/pen.h"
#include "penwin.h"
#include "windows.h"

namespace {

bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

void PutWord(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

DX_EXPORT BOOL PenEventTest(UINT msg, LPARAM extra) {
  return IsMouseMessage(msg) && dxwin::FindPenEvent(extra, nullptr) ? TRUE : FALSE;
}

DX_EXPORT int PenEventData(WORD first, WORD last, POINT* point, uint16_t* extraWords, UINT count, DWORD* flags) {
  if (count != 1 || first != last) return -1;
  dxwin::PenEvent e;
  if (!dxwin::FindPenEvent(static_cast<LPARAM>(dxwin::kPenExtraMark | first), &e)) return -1;
  if (point) *point = e.point;
  if (extraWords) {
    extraWords[0] = penwin::kTiltValue;
    extraWords[1] = penwin::kTiltValue;
    extraWords[penwin::kPressureWord] = e.pressure;
  }
  if (flags) *flags = 0;
  return 1;
}

DX_EXPORT LRESULT DriverProc(DWORD, HANDLE, UINT msg, LPARAM lParam1, LPARAM) {
  if (msg != penwin::kDescribe || lParam1 == 0) return 0;
  auto* b = reinterpret_cast<uint8_t*>(lParam1);
  std::memset(b, 0, penwin::kDescriptionSize);
  PutWord(b, penwin::kDescriptionSize);
  PutWord(b + 2, penwin::kExtraWords);
  const uint16_t types[penwin::kExtraWords] = {penwin::kTypeTiltX, penwin::kTypeTiltY, penwin::kTypePressure};
  for (int i = 0; i < penwin::kExtraWords; ++i) {
    uint8_t* d = b + penwin::kDescriptorsAt + 6 * i;
    PutWord(d, types[i]);
    PutWord(d + 2, 0);
    PutWord(d + 4, types[i] == penwin::kTypePressure ? penwin::kMaxPressure : 0x0FFF);
  }
  return 1;
}
