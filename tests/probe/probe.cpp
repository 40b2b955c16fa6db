// The probe module: a tool module for tests only, built and packed like every product module.
// Its state is a few globals, so a test can see that FreeLibrary really unloaded it: after a
// reload ProbeCounter starts again from 1.
#include <cstdint>

#include "resource.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;
int g_counter = 0;
int32_t g_calls = 0;

// Messages the probe answers, beyond TM_INIT (7): the host's tests use them to see that the
// entry ran with the module's own state and resources.
constexpr int32_t kTmInit = 7;
constexpr int32_t kProbeCallCount = 1000;     // reply: calls of _toolmain so far
constexpr int32_t kProbeMenuTextLength = 1001; // reply: length of string 100 read by the module

}  // namespace

// A test makes initialisation fail through WIN.INI ([probe] FailLibMain=1), to see LoadLibrary
// answer 20 and unload the module again.
DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
  g_instance = instance;
  return GetProfileInt("probe", "FailLibMain", 0) ? 0 : 1;
}

DX_EXPORT void _toolmain(int32_t msg, void* pb, int32_t* result) {
  *result = 0;
  ++g_calls;
  switch (msg) {
    case kTmInit:
      break;
    case kProbeCallCount:
      *result = g_calls;
      break;
    case kProbeMenuTextLength: {
      char text[64];
      *result = LoadString(g_instance, IDS_MENU, text, sizeof text);
      break;
    }
    default:
      break;
  }
}

DX_EXPORT int ProbeCounter() { return ++g_counter; }

DX_EXPORT HINSTANCE ProbeInstance() { return g_instance; }

// A block allocated by module code, so the accounting can name the module as its owner. The
// handle is kept after the call so that the call is not a tail call: the allocation site is the
// return address, and a tail call would report the caller's caller.
HGLOBAL g_lastAlloc = 0;
DX_EXPORT HGLOBAL ProbeAlloc(DWORD bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  g_lastAlloc = h;
  return h;
}
