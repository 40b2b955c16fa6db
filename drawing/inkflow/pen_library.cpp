/*
 * Binds to the pen library at run time and reads pen pressure from it for the stroke loop. One
 * static record holds the library handle, entry points and pressure index: loading fills it,
 * unloading resets it, and every pressure read depends on it.
 */
#include "pen_library.h"

#include "host/services.h"
#include "inkflow_core.h"

namespace inkflow {
namespace {

using PenEventTestProc = BOOL (*)(UINT message, LPARAM extra);
using PenEventDataProc = int (*)(WORD first, WORD last, POINT* point, uint16_t* extra, UINT count, DWORD* flags);

constexpr UINT kNoOpenFileErrorBox = 0x8000;
constexpr uint16_t kWindows310 = 0x030A;
constexpr UINT kDescribePen = 0x0807;

struct PenLibrary {
  HINSTANCE library = 0;
  int16_t pressureIndex = 0;
  PenEventTestProc test = nullptr;
  PenEventDataProc data = nullptr;
};
PenLibrary g_pen;

}  // namespace

void LoadPenLibrary() {
  if (g_pen.library) return;
  const UINT mode = SetErrorMode(kNoOpenFileErrorBox);
  const HINSTANCE library = LoadLibrary("penwin.dll");
  SetErrorMode(mode);
  // Failure comes back as a small error code, not only as null; the record stays empty, so a later
  // call tries again.
  if (library < HINSTANCE_ERROR) return;
  if (HostGetWindowsVersion() < kWindows310) {
    FreeLibrary(library);
    return;
  }
  g_pen.library = library;
  g_pen.test = reinterpret_cast<PenEventTestProc>(GetProcAddress(library, MAKEINTRESOURCE(135)));
  g_pen.data = reinterpret_cast<PenEventDataProc>(GetProcAddress(library, MAKEINTRESOURCE(139)));
  g_pen.pressureIndex = 0;
  uint8_t description[kDescriptionSize] = {};
  SendDriverMessage(library, kDescribePen, reinterpret_cast<LPARAM>(description), 0);
  g_pen.pressureIndex = PressureIndex(description);
}

void UnloadPenLibrary() {
  if (g_pen.library) FreeLibrary(g_pen.library);
  // Drops the entry points too, since they would point into unloaded code.
  g_pen = PenLibrary{};
}

bool PenLibraryLoaded() { return g_pen.library != 0; }
int16_t PenPressureIndex() { return g_pen.pressureIndex; }

int16_t PressureOf(const MSG& message) {
  // Loading does not check the entry points, so a library without either one stays loaded and
  // gives 0 here.
  if (!g_pen.library || !g_pen.test || !g_pen.data) return 0;
  const LPARAM extra = GetMessageExtraInfo();
  if (!g_pen.test(message.message, extra)) return 0;
  // Room for the seven words a descriptor can name.
  uint16_t words[7] = {};
  POINT point{};
  DWORD flags = 0;
  // The same reference as first and last asks for a single event, matching the count of 1.
  const auto reference = static_cast<WORD>(extra & 0xFFFF);
  g_pen.data(reference, reference, &point, words, 1, &flags);
  return UsablePressure(words[g_pen.pressureIndex]);
}

}  // namespace inkflow
